// Until zorvel::PacketReader is on this branch: a reader with its interface
// and simple framing (in step: the length word; otherwise the next byte
// where a known codec's plausible header starts).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "stream_api_stand_in.h"

namespace zorvel::inspect {

// A view into the reader's buffer that owns nothing: feed() and next() may move or erase those
// bytes, so it must be used up before the next call to either.
struct StandInView {
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    uint64_t packetSize_ = 0;
    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }
    uint64_t packet_size() const { return packetSize_; }
    bool is_prefix() const { return size_ < packetSize_; }
};

// offset counts from the first byte fed, and size is the bytes the event covers: for a truncated
// end those present, not those claimed.
struct StandInEvent {
    enum class Kind { packet, skipped, truncated };
    Kind kind = Kind::packet;
    StandInView packet;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct StandInOptions {
    uint64_t max_packet_size = uint64_t{64} << 20;
};

// Call feed(), then next() until it returns nothing, and repeat; after finish(), drain next() once
// more for the truncated end.
class StandInReader {
public:
    explicit StandInReader(StandInOptions options = {}) : options_(options) {}

    void feed(const uint8_t *bytes, size_t count) {
        if (begin_ > 0 && begin_ == buffer_.size()) {
            buffer_.clear();
            begin_ = 0;
        }
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    void finish() { finished_ = true; }

    std::optional<StandInEvent> next() {
        // Compacts only when more than half the buffer is used up, so fewer bytes are moved than
        // dropped. Done here and not when a packet is taken, because the event returned then still
        // points into the buffer.
        if (begin_ > 0 && begin_ * 2 > buffer_.size()) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(begin_));
            begin_ = 0;
        }
        for (;;) {
            const size_t available = buffer_.size() - begin_;
            if (available == 0) {
                return Flush();
            }
            uint64_t size = 0;
            const int32_t start =
                Zorvel_CheckPacketStart(buffer_.data() + begin_, available, options_.max_packet_size, &size);
            // An unknown code is believed only straight after a whole packet or at the very start;
            // once bytes have been skipped, only a known code ends the search.
            const bool take = start == ZORVEL_START_PACKET || (inStep_ && start == ZORVEL_START_UNKNOWN_CODEC);
            if (start == ZORVEL_START_NEED_MORE || (take && size > available)) {
                if (!finished_) {
                    return std::nullopt;
                }
                // Reports the skipped range first and consumes nothing, so the next call arrives
                // here again and returns the truncated end.
                if (auto skipped = Flush()) {
                    return skipped;
                }
                uint8_t *at = buffer_.data() + begin_;
                // Read again from the bytes because size holds the count still missing after a
                // need-more answer; 0 when the length word itself is cut.
                const uint64_t whole = available >= 4 ? 4 + ((uint64_t{at[0]} << 24) | (uint64_t{at[1]} << 16) |
                                                             (uint64_t{at[2]} << 8) | at[3])
                                                      : 0;
                StandInEvent event{StandInEvent::Kind::truncated, {at, available, whole}, offset_, available};
                offset_ += available;
                begin_ = buffer_.size();
                return event;
            }
            if (take) {
                if (auto skipped = Flush()) {
                    return skipped;
                }
                StandInEvent event{StandInEvent::Kind::packet,
                                   {buffer_.data() + begin_, static_cast<size_t>(size), size},
                                   offset_, size};
                offset_ += size;
                begin_ += static_cast<size_t>(size);
                inStep_ = true;
                return event;
            }
            inStep_ = false;
            skipped_ += 1;
            offset_ += 1;
            begin_ += 1;
        }
    }

private:
    std::optional<StandInEvent> Flush() {
        if (skipped_ == 0) {
            return std::nullopt;
        }
        // offset_ has moved along with skipped_, so the range starts at their difference: 130 with
        // 30 skipped gives 100.
        StandInEvent event{StandInEvent::Kind::skipped, {}, offset_ - skipped_, skipped_};
        skipped_ = 0;
        return event;
    }

    StandInOptions options_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    uint64_t offset_ = 0;
    uint64_t skipped_ = 0;
    bool inStep_ = true;
    bool finished_ = false;
};

}  // namespace zorvel::inspect
