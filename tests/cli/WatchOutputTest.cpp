// Watch lines into a real pipe: a reader that takes nothing never holds up a
// stop signal, a reader that went away is noticed with nothing to write, a
// failed write says why, and the descriptor's flags stay as they were.
#include "WatchOutput.h"
#include "StopSignals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>

namespace {

using std::chrono::milliseconds;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        if (read >= 0)
            close(read);
        if (write >= 0)
            close(write);
    }
    // Fills the pipe to the brim, as a reader that stopped leaves it.
    void Fill() const
    {
        const int flags = fcntl(write, F_GETFL);
        fcntl(write, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(write, block.data(), block.size()) > 0) {
        }
        fcntl(write, F_SETFL, flags);
    }
};

TEST(WatchOutput, StopSignalWhileReaderTakesNothing)
{
    BlockStopSignals();
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    pipe.Fill();
    WatchOutput output(pipe.write);
    output.Queue("+\tnas\t10.231.0.5\tNX\n");
    EXPECT_EQ(WatchOutput::Event::TimedOut, output.Wait(milliseconds(50)));
    EXPECT_TRUE(output.Blocked());
    raise(SIGTERM);
    EXPECT_EQ(WatchOutput::Event::Stop, output.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(0, fcntl(pipe.write, F_GETFL) & O_NONBLOCK);
}

TEST(WatchOutput, ReaderGoneWithNothingToWrite)
{
    BlockStopSignals();
    BlockBrokenPipe();
    for (bool queued : {false, true}) {
        Pipe pipe;
        WatchOutput output(pipe.write);
        if (queued)
            output.Queue("line\n");
        close(pipe.read);
        pipe.read = -1;
        EXPECT_EQ(WatchOutput::Event::ReaderGone, output.Wait(std::chrono::seconds(10))) << queued;
    }
}

TEST(WatchOutput, FullDiskFails)
{
    BlockStopSignals();
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    WatchOutput output(full);
    output.Queue("line\n");
    EXPECT_EQ(WatchOutput::Event::Failed, output.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(ENOSPC, output.Error());
    close(full);
}

// Each write ends on a line's end, so the reader never sees half a line of
// ours between another writer's bytes; a line longer than PIPE_BUF goes in pieces.
TEST(WatchOutput, WritesWholeLines)
{
    BlockStopSignals();
    Pipe pipe;
    // One page: each write fills the pipe, and each read shows one write.
    ASSERT_EQ(4096, fcntl(pipe.write, F_SETPIPE_SZ, 4096));
    WatchOutput output(pipe.write);
    const std::string line(1000, 'a');
    const std::string longLine(PIPE_BUF + 100, 'b');
    std::string all;
    for (int i = 0; i < 5; ++i)
        all += line + "\n";
    all += longLine + "\n";
    output.Queue(all);
    std::string read;
    while (!output.Idle()) {
        ASSERT_EQ(WatchOutput::Event::TimedOut, output.Wait(milliseconds(20)));
        char buffer[2 * PIPE_BUF];
        const ssize_t got = ::read(pipe.read, buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        const std::string part(buffer, static_cast<std::size_t>(got));
        if (read.size() < 5 * (line.size() + 1)) {
            EXPECT_EQ('\n', part.back()) << part.size();
        }
        read += part;
    }
    EXPECT_EQ(all, read);
}

} // namespace
