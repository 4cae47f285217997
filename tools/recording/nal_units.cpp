/*
 * Finds start codes, tells which framing a frame uses and rewrites it with 4-byte start codes. The
 * length-prefixed test and the rewriting both walk the frame with ForEachNalUnit(), which calls
 * back into NextStartCode() for Annex B.
 */
#include "nal_units.h"

#include <cstring>

namespace zorvel::recording {
namespace detail {

size_t NextStartCode(std::span<const uint8_t> frame, size_t from) {
    const uint8_t *data = frame.data();
    const size_t size = frame.size();
    // The 01 of a start code, found by memchr, then the two zeros before it.
    for (size_t at = from + 2; at < size;) {
        const void *one = std::memchr(data + at, 1, size - at);
        if (one == nullptr) {
            return size;
        }
        const size_t where = static_cast<size_t>(static_cast<const uint8_t *>(one) - data);
        // `where` is at least from + 2, so neither look back reaches before `from`: 00 00 01 at 0
        // is found at 2 and returned as 0.
        if (data[where - 1] == 0 && data[where - 2] == 0) {
            return where - 2;
        }
        at = where + 1;
    }
    return size;
}

}  // namespace detail

NalForm DetectNalForm(std::span<const uint8_t> frame) {
    if (frame.size() >= 4 && frame[0] == 0 && frame[1] == 0 &&
        (frame[2] == 1 || (frame[2] == 0 && frame[3] == 1))) {
        return NalForm::annex_b;
    }
    // An empty frame passes this walk, as its loop never runs, so it is ruled out separately.
    if (ForEachNalUnit(frame, NalForm::length_prefixed, [](std::span<const uint8_t>) { return true; }) &&
        !frame.empty()) {
        return NalForm::length_prefixed;
    }
    return NalForm::none;
}

bool AppendAnnexB(std::span<const uint8_t> frame, std::vector<uint8_t> &out) {
    const NalForm form = DetectNalForm(frame);
    static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
    // Units go behind what `out` already holds, and stay there when a later unit fails the walk.
    return ForEachNalUnit(frame, form, [&](std::span<const uint8_t> unit) {
        out.insert(out.end(), kStartCode, kStartCode + 4);
        out.insert(out.end(), unit.begin(), unit.end());
        return true;
    });
}

}  // namespace zorvel::recording
