// R9: undoing what the library's parses wrote into a packet the reader handed
// out: header bytes 11 and 12 (the settled time zone) and, in AMR audio
// with a rate block, the three rate bytes (AMR is always 8000 Hz). They are
// kept when the packet is handed out and put back before the reader looks
// into its bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "header/audio_block.h"
#include "stream/stream_buffer.h"

namespace zorvel::stream {

class WrittenBytes {
public:
    // The packet at `offset` of the stream, its first `held` bytes at p
    // (every packet handed out holds its 20-byte header).
    void Save(const uint8_t *p, uint64_t offset, uint64_t held) noexcept {
        active_ = true;
        offset_ = offset;
        header_[0] = p[11];
        header_[1] = p[12];
        rateCount_ = 0;
        // "SAMR" or "GAMR": the codes whose rate the decoder writes.
        if (held >= 24 && (p[kAudioFlagsByte] & kAudioRateBlock) != 0 && p[5] == 'A' &&
            p[6] == 'M' && p[7] == 'R' && (p[4] == 'S' || p[4] == 'G')) {
            const uint64_t rate = AudioBlockLayoutOf(p[kAudioFlagsByte], p[kAudioFrameCountByte]).rate;
            if (rate < held) {
                rateIndex_ = static_cast<uint16_t>(rate);
                rateCount_ = static_cast<uint8_t>(held - rate < 3 ? held - rate : 3);
                std::memcpy(rate_, p + rate, rateCount_);
            }
        }
    }

    // Written only where a parse changed a byte: bytes fed in place may be
    // a private file mapping, where every write copies a page, or read-only,
    // and other readers may read the same bytes. A feed since may have
    // dropped them.
    void Restore(const StreamBuffer &buffer) noexcept {
        if (!active_) {
            return;
        }
        active_ = false;
        const uint64_t header = offset_ + 11;
        if (header >= buffer.base() && header + 2 <= buffer.end()) {
            const uint8_t *bytes = buffer.at(header);
            if (bytes[0] != header_[0] || bytes[1] != header_[1]) {
                Put(buffer, header, header_, 2);
            }
        } else {
            Put(buffer, header, header_, 2);
        }
        if (rateCount_ != 0) {
            Put(buffer, offset_ + rateIndex_, rate_, rateCount_);
        }
    }

private:
    // The bytes of [from, from + count) the window still holds that differ.
    static void Put(const StreamBuffer &buffer, uint64_t from, const uint8_t *values,
                    size_t count) noexcept;

    bool active_ = false;
    uint8_t header_[2] = {};  // bytes 11 and 12
    uint8_t rateCount_ = 0;   // those of the rate bytes held
    uint8_t rate_[3] = {};
    uint16_t rateIndex_ = 0;
    uint64_t offset_ = 0;
};

}  // namespace zorvel::stream
