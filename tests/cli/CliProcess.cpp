/*
 * Starts the command as a child with standard output and standard error on two pipes and gathers
 * each into a string of its own. WaitForStderr and Finish both read through ReadSome, which looks
 * at both pipes in each round, so the child does not stall on a full pipe while the other is
 * awaited. Finish then reaps the child and clears the pid, which leaves the destructor nothing to
 * do.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

CliProcess::CliProcess(const std::vector<std::string>& args, const Setup& setup)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        std::abort();
    m_Pid = fork();
    if (m_Pid == 0) {
        if (setup.stdoutFile.empty()) {
            dup2(out[1], STDOUT_FILENO);
        } else {
            int file = open(setup.stdoutFile.c_str(), O_WRONLY | O_CLOEXEC);
            // _exit skips the exit handlers and unflushed stream buffers the child copied from the
            // test.
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
                _exit(126);
        }
        dup2(err[1], STDERR_FILENO);
        // Group first: once the user is no longer root, setgid would be refused.
        if (setup.user != 0 && (setgid(setup.user) != 0 || setuid(setup.user) != 0))
            _exit(126);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        std::vector<char*> argv;
        std::string program = NASSCOUT_CLI_PATH;
        argv.push_back(program.data());
        // execv takes non-const char pointers; these copies must stay alive and unmoved until it
        // runs.
        std::vector<std::string> copies(args);
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With a write end still open here, read would never report end of file and Finish would wait
    // out its limit.
    close(out[1]);
    close(err[1]);
    m_OutFd = out[0];
    m_ErrFd = err[0];
}

CliProcess::~CliProcess()
{
    if (m_Pid > 0)
        Finish(std::chrono::milliseconds(0));
}

bool CliProcess::ReadSome(std::chrono::milliseconds wait)
{
    // poll skips a negative descriptor, so a closed pipe keeps its slot and the indexes below
    // still match.
    struct pollfd fds[2] = {{m_OutFd, POLLIN, 0}, {m_ErrFd, POLLIN, 0}};
    int open = 0;
    for (auto& p : fds)
        if (p.fd >= 0)
            ++open;
    if (open == 0)
        return false;
    // A round without data is not the end: the callers check their own deadlines.
    if (poll(fds, 2, static_cast<int>(wait.count())) <= 0)
        return true;
    int* fdOf[2] = {&m_OutFd, &m_ErrFd};
    std::string* textOf[2] = {&m_Out, &m_Err};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            textOf[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fds[i].fd);
            *fdOf[i] = -1;
        }
    }
    return true;
}

bool CliProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_Err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || !ReadSome(std::chrono::milliseconds(20)))
            return m_Err.find(text) != std::string::npos;
    }
    return true;
}

void CliProcess::Signal(int signal) { kill(m_Pid, signal); }

int CliProcess::Finish(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && ReadSome(std::chrono::milliseconds(20))) {
    }
    int status = 0;
    pid_t done = 0;
    // The pipes close a little before the process is gone.
    while ((done = waitpid(m_Pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(2000);
    // A child still running at the limit is killed, and the blocking waitpid leaves no zombie.
    // From the destructor, with a limit of 0, this comes without a wait.
    if (done != m_Pid) {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, &status, 0);
        status = -1;
    }
    m_Pid = -1;
    if (m_OutFd >= 0)
        close(m_OutFd);
    if (m_ErrFd >= 0)
        close(m_ErrFd);
    m_OutFd = m_ErrFd = -1;
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
