// The signals that ask a tool to stop: SIGINT, SIGTERM and SIGHUP.
//
// A tool that reads live input ends on the first of them as if its input had
// ended there: it writes what it has taken in and finishes its output. What
// a second one means is the tool's to decide (the exporter abandons at once).
//
//   - Install() puts in a handler for each of the three, without SA_RESTART,
//     so that a blocking read or wait returns (EINTR) when one arrives. A
//     signal that was ignored when the process started (nohup) stays ignored.
//   - The handler records the first signal and counts them all, and makes
//     WakeDescriptor() readable, so that a poll() on it together with the
//     input never misses a signal that came just before it.
//   - Everything here may be read from any thread; the handler only stores
//     atomics and writes one byte to a pipe (async-signal-safe).
//   - Without SA_RESTART a write blocked on a full pipe fails too (EINTR),
//   and stdio then drops its output with an error. A tool writes its output
//   either with plain writes that retry (write_all.h), or through stdio
//   under a WritesHeld, so that a stop signal waits for the write to be
//   done and ends the input after it. (WritesHeld also holds off a second
//   signal: a tool whose second signal ends it at once uses plain writes.)
#pragma once

#include <csignal>

namespace zorvel::recording {

// While one lives, the calling thread holds the stop signals off: a write
// it makes is never interrupted by one. A signal that comes meanwhile is
// handled when it ends (by another thread at once, where one takes it).
class WritesHeld {
public:
    WritesHeld();
    ~WritesHeld();
    WritesHeld(const WritesHeld &) = delete;
    WritesHeld &operator=(const WritesHeld &) = delete;

private:
    sigset_t previous_;
};


class StopSignals {
public:
    // Installs the handlers; later calls do nothing. False when the wake
    // pipe could not be made (the handlers are then not installed).
    static bool Install();
    // The first stop signal received (SIGINT, SIGTERM or SIGHUP), 0 while none.
    static int First();
    // How many stop signals were received.
    static unsigned Count();
    // Readable once a stop signal came (it stays readable); -1 before Install().
    static int WakeDescriptor();
    // "SIGINT", "SIGTERM", "SIGHUP" (or "signal N").
    static const char *Name(int signal);
};

}  // namespace zorvel::recording
