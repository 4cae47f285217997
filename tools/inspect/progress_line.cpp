#include "progress_line.h"

#include <cstdio>

#include <unistd.h>

namespace zorvel::inspect {

ProgressLine::ProgressLine(std::string input, std::optional<uint64_t> size)
    : input_(std::move(input)),
      size_(size),
      // A pipe of unknown size qualifies once it has passed the threshold.
      // Not when standard output is a terminal too: the line would run into
      // the packets' lines there.
      enabled_(::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1 &&
               (!size || *size > kThreshold)) {}

ProgressLine::~ProgressLine() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressLine::Update(uint64_t bytesRead) {
    if (!enabled_ || bytesRead < (size_ ? 0 : kThreshold)) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) {
        return;
    }
    last_ = now;
    shown_ = true;
    const unsigned long long mib = bytesRead >> 20;
    if (size_ && *size_ > 0) {
        std::fprintf(stderr, "\r\033[Kzorvel-inspect: %s: %llu of %llu MiB (%llu%%)", input_.c_str(), mib,
                     static_cast<unsigned long long>(*size_ >> 20),
                     static_cast<unsigned long long>(bytesRead * 100 / *size_));
    } else {
        std::fprintf(stderr, "\r\033[Kzorvel-inspect: %s: %llu MiB", input_.c_str(), mib);
    }
    std::fflush(stderr);
}

}  // namespace zorvel::inspect
