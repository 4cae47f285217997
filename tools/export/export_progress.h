// The progress line of an export on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "progress_line.h"

namespace zorvel::exporter {

// A progress line on standard error while it is a terminal: for inputs
// over 64 MiB from the start, for others once the export has taken a second.
class Progress {
public:
    // Shown only when `out` is standard error and that is a terminal.
    explicit Progress(std::FILE *out);
    void SetTotal(uint64_t bytes) { large_ = bytes > kLarge; }
    // `what` is `done` of `total` far; shown at most five times a second.
    void Update(const std::string &what, uint64_t done, uint64_t total) {
        if (!line_.Enabled() || (!large_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) ||
            !line_.Due()) {
            return;
        }
        Show(what, done, total);
    }
    // Takes the line off the terminal (before a message, and at the end).
    void Clear() { line_.Clear(); }

private:
    void Show(const std::string &what, uint64_t done, uint64_t total);

    static constexpr uint64_t kLarge = uint64_t{64} << 20;
    recording::ProgressLine line_;
    bool large_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace zorvel::exporter
