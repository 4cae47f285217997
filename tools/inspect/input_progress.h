// The inspector's progress line on standard error for large inputs, shown
// only when standard error is a terminal and standard output is not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "progress_line.h"

namespace zorvel::inspect {

class InputProgress {
public:
    // size: the input's size when it is a regular file.
    InputProgress(std::string input, std::optional<uint64_t> size);

    void Update(uint64_t bytesRead);

private:
    static constexpr uint64_t kThreshold = uint64_t{64} << 20;

    std::string input_;
    std::optional<uint64_t> size_;
    recording::ProgressLine line_;  // cleared when the input is done
};

}  // namespace zorvel::inspect
