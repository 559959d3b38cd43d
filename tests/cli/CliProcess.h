// Runs the real nasscout-cli as a child in this test's network namespace and
// collects its standard output and standard error apart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class CliProcess {
  public:
    struct Setup {
        std::string stdoutFile; // standard output goes to this file instead of a pipe
        uid_t user = 0;         // run as this user and group (0: as this process does)
    };
    explicit CliProcess(const std::vector<std::string>& args) : CliProcess(args, Setup()) {}
    CliProcess(const std::vector<std::string>& args, const Setup& setup);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads until stderr holds the text or the time is up; true when it does.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds limit);
    void Signal(int signal);
    // Reads to the end and reaps the child; kills it when it outlives the limit.
    // Returns the exit status, or -1 when it was killed or ended by a signal.
    int Finish(std::chrono::milliseconds limit);

    const std::string& Out() const { return m_Out; }
    const std::string& Err() const { return m_Err; }

  private:
    // One poll round of at most the given time; false once both pipes are closed.
    bool ReadSome(std::chrono::milliseconds wait);

    pid_t m_Pid = -1;
    int m_OutFd = -1;
    int m_ErrFd = -1;
    std::string m_Out;
    std::string m_Err;
};
