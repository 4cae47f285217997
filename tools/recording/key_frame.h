// Whether a video frame is one a decoder can start at, from the frame's own
// bytes: the inspector's keyFrame and the exporter's key-frame flags and
// track starts come from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zorvel::recording {

// For a packet of codec `codecType` (a CodecType value) with `payload`:
//   h264: true when an IDR slice (NAL unit type 5) is in the frame, false
//         when its first slice is of another type;
//   h265: true for an IRAP picture (NAL unit types 16 to 23), false for
//         another slice type;
//   jpeg: always true, every JPEG image stands alone;
//   mp4v: true for an I-VOP, false for another VOP;
//   h263: true for an INTRA picture, false for an INTER one;
//   null for every other codec (audio, metadata, the dummy codecs) and for
//   a frame whose bytes name no picture (no slice, no VOP, no picture
//   start code: filler bytes, or a prefix that ends before its first slice).
std::optional<bool> IsKeyFrame(uint32_t codecType, std::span<const uint8_t> payload);

}  // namespace zorvel::recording
