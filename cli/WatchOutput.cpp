#include "WatchOutput.h"

#include "StopSignals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

using Clock = std::chrono::steady_clock;

int Milliseconds(Clock::duration left)
{
    if (left <= Clock::duration::zero())
        return 0;
    // Rounded up: a wait of 0 ms would spin until the time is out.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(left + std::chrono::microseconds(999));
    return static_cast<int>(std::min<long long>(ms.count(), INT_MAX));
}

} // namespace

WatchOutput::Event WatchOutput::Wait(std::chrono::nanoseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        struct pollfd fds[3] = {};
        fds[0].fd = m_nDescriptor;
        // Without POLLOUT, poll still reports POLLERR and POLLHUP: a reader
        // that went away is noticed with nothing to write.
        fds[0].events = Idle() ? 0 : POLLOUT;
        fds[1].fd = StopSignalDescriptor();
        fds[1].events = POLLIN;
        // Only while idle: lines are taken only then, and until they are the
        // descriptor stays readable.
        fds[2].fd = Idle() ? m_nWake : -1;
        fds[2].events = POLLIN;
        const int ready = poll(fds, 3, Milliseconds(deadline - Clock::now()));
        if (ready < 0 && errno != EINTR) {
            m_nError = errno;
            return Event::Failed;
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0 && WaitForStopSignal(std::chrono::nanoseconds(0)))
            return Event::Stop;
        if (ready > 0 && (fds[0].revents & POLLNVAL) != 0) {
            m_nError = EBADF;
            return Event::Failed;
        }
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP)) != 0)
            return Event::ReaderGone;
        if (ready > 0 && (fds[2].revents & POLLIN) != 0)
            return Event::TimedOut;
        if (ready > 0 && (fds[0].revents & POLLOUT) != 0) {
            m_bBlocked = false;
            const Event written = WriteSome();
            if (written != Event::TimedOut)
                return written;
            if (Idle())
                return Event::TimedOut;
        } else if (ready == 0 && !Idle()) {
            m_bBlocked = true;
        }
        if (Clock::now() >= deadline) {
            // No stop descriptor: the signal is only seen here.
            if (fds[1].fd < 0 && WaitForStopSignal(std::chrono::nanoseconds(0)))
                return Event::Stop;
            return Event::TimedOut;
        }
    }
}

WatchOutput::Event WatchOutput::WriteSome()
{
    const char* begin = m_Queued.data() + m_nWritten;
    std::size_t size = std::min<std::size_t>(m_Queued.size() - m_nWritten, PIPE_BUF);
    if (size == PIPE_BUF) {
        // Whole lines: a pipe then never holds half a line of ours.
        for (std::size_t end = size; end > 0; --end)
            if (begin[end - 1] == '\n') {
                size = end;
                break;
            }
    }
    const ssize_t done = write(m_nDescriptor, begin, size);
    if (done < 0) {
        if (errno == EINTR || errno == EAGAIN)
            return Event::TimedOut;
        if (errno == EPIPE)
            return Event::ReaderGone;
        m_nError = errno;
        return Event::Failed;
    }
    m_nWritten += static_cast<std::size_t>(done);
    m_nTotal += static_cast<std::uint64_t>(done);
    if (Idle()) {
        m_Queued.clear();
        m_nWritten = 0;
    }
    return Event::TimedOut;
}
