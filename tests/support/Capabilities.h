// File capabilities for a program run as an ordinary user, and what the kernel
// shows of every thread's capabilities.
#pragma once

#include "TestSupport.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace nasscout::test {

// A copy of a program with a file capability (setcap), in a folder of its own
// that every user may enter: the build tree may not be (a 0700 checkout), and
// copying drops a capability, so each test makes its own.
class CapableCopy {
  public:
    // The files of `beside` are copied next to it (a program's data files).
    // Throws std::runtime_error when a copy or setcap fails.
    explicit CapableCopy(const std::string& program, const std::vector<std::string>& beside = {},
                         const std::string& capabilities = "cap_net_bind_service+ep");
    const std::string& Path() const { return m_path; }

  private:
    TempDir m_dir;
    std::string m_path;
};

// The uid tests run another user's programs as (nobody).
inline constexpr uid_t kOrdinaryUser = 65534;

struct ThreadCapabilities {
    pid_t tid = 0;
    unsigned long long inheritable = 0, permitted = 0, effective = 0, ambient = 0;
    unsigned long long blocked = 0; // SigBlk: the signals the thread blocks
    bool Holds() const { return inheritable != 0 || permitted != 0 || effective != 0 || ambient != 0; }
    // Every signal a program may block is blocked: a sanitizer runtime's own thread.
    bool BlocksEverySignal() const;
    std::string Text() const; // "tid 123: CapInh 0 CapPrm 400 CapEff 400 CapAmb 0 SigBlk 0"
};

// Every thread of the process, from /proc/PID/task/*/status; empty when it is gone.
std::vector<ThreadCapabilities> ProcessThreadCapabilities(pid_t pid);

} // namespace nasscout::test
