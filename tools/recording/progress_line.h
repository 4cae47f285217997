// A progress line on a terminal: rewritten in place at most five times a
// second, and taken off the terminal before a message and at the end. The
// inspector and the exporter say what they show and when it is on.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace zorvel::recording {

class ProgressLine {
public:
    // Writes to `out` only when `enabled` (the tool's rule: a terminal, a large input).
    ProgressLine(std::FILE *out, bool enabled) : out_(out), enabled_(enabled) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    bool Enabled() const { return enabled_; }
    // Whether a new line may be shown now: enabled, and none shown in the last 200 ms.
    bool Due() const {
        return enabled_ && (!shown_ || std::chrono::steady_clock::now() - last_ >= std::chrono::milliseconds(200));
    }
    // Shows `text` in place of the line before.
    void Show(const std::string &text);
    // Takes the line off the terminal.
    void Clear();

private:
    std::FILE *out_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace zorvel::recording
