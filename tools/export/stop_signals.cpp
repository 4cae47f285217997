/*
 * Keeps the first stop signal in a flag that StopSignal reports; a second one unlinks the
 * registered files and ends the process. The handler may interrupt the program anywhere, so it
 * shares only fixed arrays and sig_atomic_t flags with it and neither allocates nor locks.
 */
#include "stop_signals.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace zorvel::exporter {
namespace {

constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;

// Read by the handler: written whole before a slot is marked in use.
char gPaths[kSlots][kPathBytes];
volatile sig_atomic_t gInUse[kSlots];
volatile sig_atomic_t gStop = 0;

extern "C" void OnStopSignal(int signal) {
    // The two signals need not be the same: SIGTERM after SIGINT abandons too.
    if (gStop == 0) {
        gStop = signal;
        return;
    }
    // The second: abandon at once.
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i] != 0) {
            ::unlink(gPaths[i]);
        }
    }
    // With the default action back, the raised signal ends the process, so its parent sees death
    // by signal. It is blocked while this handler runs and takes effect on return.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

}  // namespace

void InstallStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;  // nohup and the like: it stays ignored
        }
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a read waiting for input returns
        ::sigaction(signal, &action, nullptr);
    }
}

int StopSignal() { return gStop; }

const char *StopSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

int AddPendingFile(const std::string &path) {
    // The closing zero needs a byte too, so the longest path that fits has 4095.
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

// Leaves the file itself alone; the -1 of a failed AddPendingFile is ignored.
void RemovePendingFile(int slot) {
    if (slot >= 0 && slot < kSlots) {
        gInUse[slot] = 0;
    }
}

}  // namespace zorvel::exporter
