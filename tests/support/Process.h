// A program run as a child of the test: its output in files, its end and its
// stderr waited for with a limit, signals; in a LAN host or as another user.
#pragma once

#include "TestSupport.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nasscout::test {

struct ProcessOptions {
    std::string netns;      // named network namespace to run in (`ip netns exec`); empty: this one
    uid_t user = 0;         // user and group to run as (setpriv); 0: as this process. That user's
                            // sanitizers get readable copies of their suppressions files
    std::string stdoutPath; // created or emptied; empty: a scratch file removed with the process
    std::string stderrPath; // likewise; the stdout path again: both into that one file
};

// The destructor kills (SIGKILL) and reaps the child if it still runs.
class Process {
  public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t Pid() const { return m_pid; }
    bool Running();
    void Signal(int signal);
    // Exit status (128 + signal number when killed by one), or nullopt when it
    // still runs after timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // SIGTERM, then Wait; SIGKILL if it does not end in time. The exit status.
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::string Stderr() const;
    std::string Stdout() const;
    // Polls stderr until it contains text, at most timeout. True when found.
    bool WaitForStderr(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Number of stderr lines that contain text.
    int CountStderr(const std::string& text) const;

  private:
    friend Process StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options);
    void Reset();

    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_stderrPath;
    std::string m_stdoutPath;
    std::unique_ptr<TempDir> m_scratch; // holds the output files nobody named
};

// Starts argv (argv[0] looked up in PATH) with default signal handling and
// /dev/null as stdin; throws std::runtime_error when it cannot.
Process StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The ip program, also where PATH leaves out the sbin folders.
std::string IpCommand();

// Whether a program's stderr holds a sanitizer report: one at exit does not
// always change the exit status.
bool HasSanitizerReport(const std::string& stderrText);

} // namespace nasscout::test
