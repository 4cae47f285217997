/*
 * Keeps a fixed table of temporary file paths and unlinks those in use when a second stop signal
 * arrives. InstallStopAndAbandon() puts a handler in front of the shared one, which it still calls
 * first. AddPendingFile() and RemovePendingFile() fill and free the slots, static arrays that the
 * handler reads without a lock or an allocation.
 */
#include "export_abandon.h"

#include <csignal>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include "stop_signals.h"

namespace zorvel::exporter {
namespace {

constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;

// Read by the handler: a path is written whole before its slot is marked.
char gPaths[kSlots][kPathBytes];
volatile sig_atomic_t gInUse[kSlots];
// The shared stop handler of each signal, called first.
void (*gStopHandler[NSIG])(int);

extern "C" void OnStopOrAbandon(int signal) {
    if (gStopHandler[signal] != nullptr) {
        gStopHandler[signal](signal);
    }
    // After a first signal the files stay, since the export still goes on to finish them.
    if (recording::StopSignals::Count() < 2) {
        return;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i] != 0) {
            ::unlink(gPaths[i]);
        }
    }
    // With the default action back, the raised signal itself ends the process, so its parent sees
    // which one it was.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

}  // namespace

void InstallStopAndAbandon() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!recording::StopSignals::Install()) {
            return;
        }
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction stop {};
            if (::sigaction(signal, nullptr, &stop) != 0 || stop.sa_handler == SIG_IGN ||
                stop.sa_handler == SIG_DFL || (stop.sa_flags & SA_SIGINFO) != 0) {
                continue;  // left ignored (nohup), or not the stop handler
            }
            gStopHandler[signal] = stop.sa_handler;
            stop.sa_handler = OnStopOrAbandon;
            ::sigaction(signal, &stop, nullptr);
        }
    });
}

int AddPendingFile(const std::string &path) {
    // The ending zero needs a byte too, so the longest path that fits has 4095.
    if (path.size() >= kPathBytes) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i] == 0) {
            std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
            gInUse[i] = 1;
            return i;
        }
    }
    return -1;
}

void RemovePendingFile(int slot) {
    // The -1 of a failed AddPendingFile() is accepted and does nothing.
    if (slot >= 0 && slot < kSlots) {
        gInUse[slot] = 0;
    }
}

}  // namespace zorvel::exporter
