// The progress line on standard error for large inputs, shown only when
// standard error is a terminal and standard output is not.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zorvel::inspect {

class ProgressLine {
public:
    // size: the input's size when it is a regular file.
    ProgressLine(std::string input, std::optional<uint64_t> size);
    ~ProgressLine();  // clears the line

    void Update(uint64_t bytesRead);

private:
    static constexpr uint64_t kThreshold = uint64_t{64} << 20;

    std::string input_;
    std::optional<uint64_t> size_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace zorvel::inspect
