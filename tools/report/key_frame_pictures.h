// Small JPEG pictures of key frames for the report page: each frame decoded
// through libavcodec on its own (a key frame needs no other), scaled with
// libswscale and encoded by libavcodec's mjpeg encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvel::report {

struct Picture {
    std::vector<uint8_t> jpeg;  // empty when the frame gave no picture
    std::string problem;        // why not, in words
    int width = 0, height = 0;
};

// The picture of one video frame of codec `codecType` (h264, h265, jpeg,
// mp4v, h263), at most `widest` pixels wide (its aspect kept). `sets`:
// h264 and h265 NAL units (parameter sets) fed to the decoder before the
// frame, or empty. A payload that does not decode gives a problem, never
// a crash.
Picture PictureOf(uint32_t codecType, std::span<const uint8_t> payload, int widest,
                  std::span<const uint8_t> sets = {});

// Which of `times` (sorted or not) to take: up to `count` of them, the one
// nearest to each of `count` instants evenly spread over [earliest, latest],
// each taken once; in order of time.
std::vector<size_t> SpreadChoice(const std::vector<int64_t> &times, size_t count, int64_t earliest, int64_t latest);

}  // namespace zorvel::report
