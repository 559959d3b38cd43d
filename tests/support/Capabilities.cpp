/*
 * Copies a program into a folder other users can enter, gives the copy file capabilities, and
 * reads back from /proc which capabilities and blocked signals the threads of a process have. The
 * CapableCopy constructor copies first, opens the modes next and runs setcap last; the folder goes
 * with the object, so the path is good only while the object lives. ProcessThreadCapabilities
 * fills one ThreadCapabilities record per thread, which BlocksEverySignal then judges and Text
 * prints.
 */
#include "Capabilities.h"

#include <sys/stat.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nasscout::test {

CapableCopy::CapableCopy(const std::string& program, const std::vector<std::string>& beside,
                         const std::string& capabilities)
{
    namespace fs = std::filesystem;
    m_path = m_dir.prefix() + fs::path(program).filename().string();
    fs::copy_file(program, m_path, fs::copy_options::overwrite_existing);
    for (const std::string& file : beside) {
        const std::string copy = m_dir.prefix() + fs::path(file).filename().string();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        if (chmod(copy.c_str(), 0644) != 0)
            throw std::runtime_error("cannot open " + copy + " to other users");
    }
    // mkdtemp creates the folder with mode 0700, so without this change another user could not
    // reach the program inside it.
    if (chmod(m_dir.prefix().c_str(), 0755) != 0 || chmod(m_path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot open " + m_path + " to other users");
    // setcap lives in sbin, which PATH may lack.
    const std::string setcap = fs::exists("/usr/sbin/setcap") ? "/usr/sbin/setcap" : "setcap";
    // setcap has to follow the copying, because writing to a file drops its capabilities. The
    // quotes keep a path with spaces one word for the shell that std::system starts.
    const std::string command = setcap + " " + capabilities + " '" + m_path + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

bool ThreadCapabilities::BlocksEverySignal() const
{
    // Bit n - 1 is signal n. The kernel never lets a thread block SIGKILL or
    // SIGSTOP, and the C library keeps its own signals below SIGRTMIN open.
    unsigned long long open = (1ull << (SIGKILL - 1)) | (1ull << (SIGSTOP - 1));
    // Where SIGRTMIN is 34, this excuses signals 32 and 33, which are bits 31 and 32.
    for (int signal = 32; signal < SIGRTMIN; ++signal)
        open |= 1ull << (signal - 1);
    return (blocked | open) == ~0ull;
}

std::string ThreadCapabilities::Text() const
{
    std::ostringstream out;
    out << std::hex << "tid " << std::dec << tid << std::hex << ": CapInh " << inheritable << " CapPrm "
        << permitted << " CapEff " << effective << " CapAmb " << ambient << " SigBlk " << blocked;
    return out.str();
}

std::vector<ThreadCapabilities> ProcessThreadCapabilities(pid_t pid)
{
    namespace fs = std::filesystem;
    std::vector<ThreadCapabilities> threads;
    std::error_code ec;
    // When the process is gone, ec is set and the iterator equals the end, so the loop is skipped
    // and the result is empty.
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadCapabilities thread;
        thread.tid = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        std::ifstream status(task.path() / "status");
        std::string line;
        bool read = false;
        while (std::getline(status, line)) {
            const std::string::size_type colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon);
            // Picks the member this line fills; other keys give nullptr and are skipped. The masks
            // are hexadecimal without a prefix: a CapEff value of 0000000000000400 becomes 0x400,
            // which is bit 10.
            unsigned long long* field = key == "CapInh"   ? &thread.inheritable
                                        : key == "CapPrm" ? &thread.permitted
                                        : key == "CapEff" ? &thread.effective
                                        : key == "CapAmb" ? &thread.ambient
                                        : key == "SigBlk" ? &thread.blocked
                                                          : nullptr;
            if (field == nullptr)
                continue;
            *field = std::strtoull(line.c_str() + colon + 1, nullptr, 16);
            read = true;
        }
        if (read) // a thread that ended meanwhile has no status left
            threads.push_back(thread);
    }
    return threads;
}

} // namespace nasscout::test
