// The NAL units of one H.264 or H.265 frame as cameras send it: an Annex B
// byte stream (each unit after a 00 00 01 or 00 00 00 01 start code) or
// units behind 4-byte big-endian lengths. Both are recognised from the
// bytes; nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvel::recording {

enum class NalForm {
    none,            // neither form: filler bytes, a frame cut inside a length
    annex_b,         // start codes
    length_prefixed  // 4-byte lengths, their sum exactly the frame
};

// Which form the frame's bytes have. Annex B wins where both would fit (a
// first length of 1 reads as a start code).
NalForm DetectNalForm(std::span<const uint8_t> frame);

// Calls unit(bytes) for every NAL unit of the frame in `form`, in order,
// until it returns false. Annex B units end before the next start code and
// its leading zero byte; an empty unit (two start codes in a row) is not
// handed out. Returns false when the form does not hold for the bytes or a
// unit breaks the rule every NAL unit keeps (its first bit is 0).
template <typename Unit>
bool ForEachNalUnit(std::span<const uint8_t> frame, NalForm form, Unit &&unit);

// The frame as an Annex B byte stream (4-byte start codes) into `out`,
// from either form. Returns false when the bytes hold neither.
bool AppendAnnexB(std::span<const uint8_t> frame, std::vector<uint8_t> &out);

namespace detail {
// Offset of the next 00 00 01 at or after `from`, or frame.size().
size_t NextStartCode(std::span<const uint8_t> frame, size_t from);
}  // namespace detail

template <typename Unit>
bool ForEachNalUnit(std::span<const uint8_t> frame, NalForm form, Unit &&unit) {
    if (form == NalForm::length_prefixed) {
        for (size_t at = 0; at < frame.size();) {
            if (frame.size() - at < 4) {
                return false;
            }
            const uint64_t length = (uint64_t{frame[at]} << 24) | (uint64_t{frame[at + 1]} << 16) |
                                    (uint64_t{frame[at + 2]} << 8) | frame[at + 3];
            at += 4;
            if (length == 0 || length > frame.size() - at || (frame[at] & 0x80) != 0) {
                return false;
            }
            if (!unit(frame.subspan(at, static_cast<size_t>(length)))) {
                return true;
            }
            at += static_cast<size_t>(length);
        }
        return true;
    }
    if (form != NalForm::annex_b) {
        return false;
    }
    size_t start = detail::NextStartCode(frame, 0);
    if (start != 0 && !(start == 1 && frame[0] == 0)) {
        return false;  // bytes before the first start code
    }
    bool any = false;
    while (start < frame.size()) {
        const size_t begin = start + 3;
        const size_t next = detail::NextStartCode(frame, begin);
        size_t end = next;
        while (end > begin && frame[end - 1] == 0) {
            --end;  // the leading zero of a 4-byte start code, trailing zeros
        }
        if (end > begin) {
            if ((frame[begin] & 0x80) != 0) {
                return false;
            }
            any = true;
            if (!unit(frame.subspan(begin, end - begin))) {
                return true;
            }
        }
        start = next;
    }
    return any;
}

}  // namespace zorvel::recording
