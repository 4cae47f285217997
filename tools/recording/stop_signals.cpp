/*
 * Turns stop signals into state that ordinary code can poll: a first signal, a count and a pipe
 * that becomes readable. Install makes the pipe before it sets the handlers, so a handler it
 * installs finds the write end ready. Nothing here reads the pipe, so one byte keeps it readable
 * for later polls. WritesHeld works apart from this, through the calling thread's signal mask.
 */
#include "stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace zorvel::recording {
namespace {

std::atomic<int> firstSignal{0};
std::atomic<unsigned> signalCount{0};
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

void OnStop(int signal) {
    // The write below may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    int expected = 0;
    // Succeeds only while the value is still 0, so later signals raise the count but leave the
    // first in place.
    firstSignal.compare_exchange_strong(expected, signal);
    signalCount.fetch_add(1);
    const int fd = wakeWrite.load();
    if (fd >= 0) {
        const char byte = 1;
        (void)!::write(fd, &byte, 1);  // full pipe: already readable
    }
    errno = savedErrno;
}

bool MakeWakePipe() {
    int fds[2];
    // Non-blocking, so that the handler cannot hang on a full pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    wakeRead.store(fds[0]);
    wakeWrite.store(fds[1]);
    return true;
}

}  // namespace

bool StopSignals::Install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        if (!MakeWakePipe()) {
            return;
        }
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction previous {};
            if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN &&
                !(previous.sa_flags & SA_SIGINFO)) {
                continue;  // ignored when we started (nohup): stays ignored
            }
            struct sigaction action {};
            action.sa_handler = OnStop;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;  // no SA_RESTART: a blocking read returns
            ::sigaction(signal, &action, nullptr);
        }
        installed = true;
    });
    return installed;
}

WritesHeld::WritesHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous_);
}

// Restores the earlier mask rather than unblocking, so an inner hold ends without ending an outer
// one.
WritesHeld::~WritesHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int StopSignals::First() { return firstSignal.load(); }

unsigned StopSignals::Count() { return signalCount.load(); }

int StopSignals::WakeDescriptor() { return wakeRead.load(); }

const char *StopSignals::Name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: {
            // One buffer per thread: the text lasts until the same thread names another unlisted
            // signal.
            static thread_local char text[24];
            std::snprintf(text, sizeof text, "signal %d", signal);
            return text;
        }
    }
}

}  // namespace zorvel::recording
