// The capability for port 67 given up in every thread: nasscout-cli, the
// window and the library itself run as an ordinary user from copies with
// cap_net_bind_service, in the simulated LAN; once a device was found no
// thread holds any capability, and a later start of the library is refused
// port 67 as it is without the capability.
#include "Capabilities.h"
#include "CliLan.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <functional>

using namespace nasscout::lan;
using namespace clilan;
using nasscout::test::CapableCopy;
using nasscout::test::kOrdinaryUser;
using nasscout::test::ProcessOptions;
using nasscout::test::ProcessThreadCapabilities;
using nasscout::test::StartProcess;
using nasscout::test::TempDir;
using nasscout::test::ThreadCapabilities;

namespace {

const std::chrono::milliseconds kWait(20000);

// A folder where the ordinary user may write (state, settings, logs).
struct OpenFolder {
    OpenFolder() { chmod(dir.prefix().c_str(), 01777); }
    TempDir dir;
};

// Starts the program's capable copy as the ordinary user, with a home of its own.
Process StartAsUser(const CapableCopy& copy, std::vector<std::string> args, const OpenFolder& home,
                    bool window = false)
{
    // Debian's Qt is uninstrumented: the window gets its own suppressions, as
    // in its other tests (the last file named counts).
    static const std::string sanitizer =
        std::getenv("TSAN_OPTIONS") != nullptr ? std::getenv("TSAN_OPTIONS") : "";
    const std::string tsan = sanitizer + (window ? ":suppressions=" NASSCOUT_QT_TSAN_SUPPRESSIONS : "");
    setenv("TSAN_OPTIONS", tsan.c_str(), 1);
    // Leak checking cannot stop the threads of a process that a file
    // capability made secure (it stays so after the drop), as in the install test.
    static const std::string asan =
        std::string(std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "") +
        ":detect_leaks=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    setenv("HOME", home.dir.prefix().c_str(), 1);
    setenv("XDG_STATE_HOME", (home.dir.prefix() + "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.dir.prefix() + "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    args.insert(args.begin(), copy.Path());
    ProcessOptions options;
    options.user = kOrdinaryUser;
    return StartProcess(args, options);
}

// ThreadSanitizer's runtime starts a thread of its own that blocks every
// signal, so no signal reaches it, and runs none of the program's code.
bool SanitizerThread(const ThreadCapabilities& thread)
{
#if defined(__SANITIZE_THREAD__)
    return thread.BlocksEverySignal();
#else
    (void)thread;
    return false;
#endif
}

std::string Describe(const std::vector<ThreadCapabilities>& threads)
{
    std::string text;
    for (const ThreadCapabilities& thread : threads)
        text += thread.Text() + "\n";
    return text;
}

struct ProgramCase {
    const char* name;
    const char* program;
    std::vector<std::string> beside; // its data files
    std::vector<std::string> args;
    bool window;
    // True once the program shows the device, found over broadcast.
    std::function<bool(const Process&)> found;
};

std::ostream& operator<<(std::ostream& out, const ProgramCase& c) { return out << c.name; }

class BindPrivilege : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(BindPrivilege, NoThreadKeepsACapabilityOnceDevicesAreFound)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "setcap and another user need root";
    const ProgramCase& c = GetParam();
    // Broadcast only: a found device means port 67 was bound as the ordinary user.
    Process sim = StartDevice(0, Speaking(kZorva, "broadcast"));
    CapableCopy copy(c.program, c.beside);
    OpenFolder home;
    Process program = StartAsUser(copy, c.args, home, c.window);
    ASSERT_TRUE(nasscout::test::WaitUntil([&] { return c.found(program) || !program.Running(); }, kWait));
    ASSERT_TRUE(c.found(program)) << Outputs(program) << sim.Stderr();

    const std::vector<ThreadCapabilities> threads = ProcessThreadCapabilities(program.Pid());
    // The library's receive threads at least, besides the main thread.
    ASSERT_GE(threads.size(), 3u) << Describe(threads);
    std::vector<ThreadCapabilities> holding;
    for (const ThreadCapabilities& thread : threads)
        if (thread.Holds() && !SanitizerThread(thread))
            holding.push_back(thread);
    EXPECT_TRUE(holding.empty()) << "still holding:\n" << Describe(holding) << "all:\n" << Describe(threads);
    EXPECT_EQ(std::string::npos, program.Stderr().find("UDP port 67")) << Outputs(program);
    program.Stop();
#if defined(__SANITIZE_THREAD__)
    // In a process that a file capability made secure, ThreadSanitizer does not
    // keep to the window's called_from_lib suppressions: it reports Qt's own
    // thread pool, which it keeps quiet about when the window runs without one.
    if (c.window)
        return;
#endif
    EXPECT_FALSE(HasSanitizerReport(program.Stderr())) << program.Stderr();
}

bool StdoutHas(const Process& process, const std::string& text)
{
    return process.Stdout().find(text) != std::string::npos;
}

std::vector<ProgramCase> Programs()
{
    std::vector<ProgramCase> cases{
        {"Cli",
         NASSCOUT_CLI_PATH,
         {},
         {"--watch", "--no-remember"},
         false,
         [](const Process& p) { return StdoutHas(p, "+\t" + kZorva.host + "\t"); }},
        {"Library",
         NASSCOUT_PROBE_PATH,
         {},
         {"/dev/null"},
         false,
         [](const Process& p) { return p.Stderr().find("probe: found\n") != std::string::npos; }},
    };
#ifdef NASSCOUT_WINDOW_PATH
    // With its language file beside it the window reads it on a pool thread,
    // started before the library is.
    cases.push_back(
        {"Window",
         NASSCOUT_WINDOW_PATH,
         {NASSCOUT_WINDOW_LANGUAGE_FILE},
         {"--language", "en"},
         true,
         [](const Process& p) { return p.Stderr().find("vListDevice.size() = 1\n") != std::string::npos; }});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, BindPrivilege, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<ProgramCase>& p) { return p.param.name; });

// After the drop the process is an ordinary user's: a second start of the
// library is refused port 67, and says so as without the capability.
TEST(BindPrivilegeLater, SecondStartIsRefusedPort67)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "setcap and another user need root";
    Process sim = StartDevice(0, Speaking(kZorva, "broadcast"));
    CapableCopy copy(NASSCOUT_PROBE_PATH);
    OpenFolder home;
    Process probe = StartAsUser(copy, {home.dir.prefix()}, home);
    ASSERT_TRUE(probe.WaitForStderr("probe: found\n", kWait)) << Outputs(probe) << sim.Stderr();
    probe.Signal(SIGUSR1);
    ASSERT_EQ(std::optional<int>(0), probe.Wait(kWait)) << Outputs(probe);

    const std::string said = probe.Stderr();
    EXPECT_NE(
        std::string::npos,
        said.find("probe: preflight: UDP port 67 refused (Permission denied): broadcast discovery is off; "
                  "give the executable the capability (sudo setcap cap_net_bind_service+ep "))
        << said;
    EXPECT_NE(std::string::npos,
              said.find("SendThread 67 : Create Search Device Work Thread Error : bind: Permission denied"))
        << said;
    EXPECT_EQ(std::string::npos, said.find("UDP port 1900")) << said;
    EXPECT_FALSE(HasSanitizerReport(said)) << said;
}

} // namespace
