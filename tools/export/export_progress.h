// The progress line of an export on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zorvel::exporter {

// A progress line on standard error while it is a terminal: for inputs
// over 64 MiB from the start, for others once the export has taken a second.
class Progress {
public:
    // Shown only when `out` is standard error and that is a terminal.
    explicit Progress(std::FILE *out);
    ~Progress() { Clear(); }
    void SetTotal(uint64_t bytes) { large_ = bytes > kLarge; }
    // `what` is `done` of `total` far; shown at most five times a second.
    void Update(const std::string &what, uint64_t done, uint64_t total) {
        if (!enabled_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if ((!large_ && now - start_ < std::chrono::seconds(1)) ||
            (shown_ && now - last_ < std::chrono::milliseconds(200))) {
            return;
        }
        last_ = now;
        shown_ = true;
        Show(what, done, total);
    }
    // Takes the line off the terminal (before a message, and at the end).
    void Clear();

private:
    void Show(const std::string &what, uint64_t done, uint64_t total);

    static constexpr uint64_t kLarge = uint64_t{64} << 20;
    std::FILE *out_;
    bool enabled_;
    bool large_ = false;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

}  // namespace zorvel::exporter
