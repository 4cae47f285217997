/*
 * Rewrites one terminal line by returning to its start and erasing it; Show tests neither Enabled
 * nor Due, so callers ask first.
 */
#include "progress_line.h"

namespace zorvel::recording {

void ProgressLine::Show(const std::string &text) {
    last_ = std::chrono::steady_clock::now();
    shown_ = true;
    std::fputs(("\r\033[K" + text).c_str(), out_);
    std::fflush(out_);
}

void ProgressLine::Clear() {
    if (shown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}

}  // namespace zorvel::recording
