// Watch lines into the results descriptor without ever blocking on it: a
// reader that stops reading must not keep a stop signal from being seen. The
// descriptor is polled for room and given at most PIPE_BUF bytes at a time,
// which a pipe with room takes whole; its flags stay as inherited (O_NONBLOCK
// would reach every other process sharing it).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class WatchOutput {
  public:
    enum class Event {
        TimedOut,   // the time ran out, or everything queued was written
        Stop,       // a stop signal arrived (taken)
        ReaderGone, // the pipe or socket has no reader any more
        Failed,     // a write failed; Error() says why
    };

    explicit WatchOutput(int descriptor) : m_nDescriptor(descriptor) {}

    void Queue(const std::string& lines) { m_Queued += lines; }
    // Nothing queued is left unwritten.
    bool Idle() const { return m_nWritten == m_Queued.size(); }
    // The descriptor had no room for what is queued when last looked at.
    bool Blocked() const { return m_bBlocked && !Idle(); }
    // Writes what the descriptor takes until timeout, until the queue is
    // written, or until one of the other events.
    Event Wait(std::chrono::nanoseconds timeout);
    // While nothing is queued, a readable descriptor ends a Wait early (as
    // TimedOut): new lines are waiting to be queued.
    void WakeOn(int descriptor) { m_nWake = descriptor; }
    int Error() const { return m_nError; }
    // Bytes written so far.
    std::uint64_t Written() const { return m_nTotal; }

  private:
    // One write of whole lines, at most PIPE_BUF bytes (a longer line in pieces).
    Event WriteSome();

    int m_nDescriptor;
    std::string m_Queued;
    std::size_t m_nWritten = 0;
    std::uint64_t m_nTotal = 0;
    bool m_bBlocked = false;
    int m_nError = 0;
    int m_nWake = -1;
};
