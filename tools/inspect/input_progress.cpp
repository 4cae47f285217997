#include "input_progress.h"

#include <cstdio>

#include <unistd.h>

namespace zorvel::inspect {

InputProgress::InputProgress(std::string input, std::optional<uint64_t> size)
    : input_(std::move(input)),
      size_(size),
      // A pipe of unknown size qualifies once it has passed the threshold.
      // Not when standard output is a terminal too: the line would run into
      // the packets' lines there.
      line_(stderr, ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1 && (!size || *size > kThreshold)) {}

void InputProgress::Update(uint64_t bytesRead) {
    if (!line_.Enabled() || bytesRead < (size_ ? 0 : kThreshold) || !line_.Due()) {
        return;
    }
    const unsigned long long mib = bytesRead >> 20;
    char text[64];
    if (size_ && *size_ > 0) {
        std::snprintf(text, sizeof text, ": %llu of %llu MiB (%llu%%)", mib,
                      static_cast<unsigned long long>(*size_ >> 20),
                      static_cast<unsigned long long>(bytesRead * 100 / *size_));
    } else {
        std::snprintf(text, sizeof text, ": %llu MiB", mib);
    }
    line_.Show("zorvel-inspect: " + input_ + text);
}

}  // namespace zorvel::inspect
