// The state machine behind ZorvelReader: splits a byte stream fed in any
// chunks into packets, finds its way back to packets after damage and
// accounts for every byte. The rules are those of the class comment of
// zorvel::PacketReader (include/zorvel_reader.hpp); this is where they live.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/stream_buffer.h"
#include "zorvel.h"

namespace zorvel::stream {

// An event in stream offsets: the buffer may move before it is handed out.
struct QueuedEvent {
    uint32_t kind;  // ZORVEL_EVENT_*
    uint64_t offset, size, held, missing, claimed;
    int32_t reason;
};

class StreamReader {
public:
    StreamReader(uint64_t maxPacketSize, bool searchInside) noexcept;

    // ZORVEL_OK, or ZORVEL_E_MEMORY with the reader as it was.
    int32_t Feed(const uint8_t *bytes, size_t count) noexcept;
    int32_t FeedInPlace(uint8_t *bytes, size_t count) noexcept;
    void Finish() noexcept { finished_ = true; }
    // True when an event was written.
    bool Next(ZorvelStreamEvent &event) noexcept;
    uint64_t BufferedSize() const noexcept { return buffer_.held(); }

private:
    enum class Mode { in_step, inside, out_of_step, passing_over, done };
    enum class Verdict { yes, no, wait };

    struct Start {
        int32_t kind;   // ZORVEL_START_*
        uint64_t size;  // 4 + L, or the bytes needed for NEED_MORE
    };

    uint64_t end() const noexcept { return buffer_.end(); }
    uint8_t *at(uint64_t offset) const noexcept { return buffer_.at(offset); }
    uint64_t available_at(uint64_t offset) const noexcept {
        return offset < end() ? end() - offset : 0;
    }

    Start check(uint64_t offset) const noexcept;
    Verdict successor(uint64_t offset, bool knownOnly = false) const noexcept;
    uint64_t next_candidate(uint64_t from, uint64_t to) const noexcept;

    void queue(uint32_t kind, uint64_t offset, uint64_t size, uint64_t held,
               uint64_t missing) noexcept;
    void emit_packet(uint64_t offset, uint64_t size, uint64_t held) noexcept;
    void skip_to(uint64_t offset) noexcept;
    void cover(uint64_t offset) noexcept;
    void capture_head(uint64_t from, const uint8_t *bytes, size_t count) noexcept;
    int32_t head_reason() const noexcept;
    void save_written_bytes(uint64_t offset, uint64_t held) noexcept;
    void restore_written_bytes(uint64_t offset) noexcept;
    uint64_t needed() const noexcept;
    uint64_t limit() const noexcept;

    bool step() noexcept;
    void search_from(uint64_t offset) noexcept;
    bool lose_step() noexcept;
    bool step_in_step() noexcept;
    void take(uint64_t offset, uint64_t size) noexcept;
    bool step_inside() noexcept;
    bool truncate(uint64_t offset, uint64_t size) noexcept;
    bool step_out_of_step() noexcept;
    bool finish_search() noexcept;
    bool step_passing_over() noexcept;
    uint64_t passStart() const noexcept { return passEnd_ - passSize_; }

    uint64_t max_;
    bool searchInside_;
    StreamBuffer buffer_;
    bool finished_ = false;
    Mode mode_ = Mode::in_step;
    uint64_t pos_ = 0;       // in step: where the next packet should start
    bool hasPrevious_ = false;
    uint64_t previous_ = 0;  // start of the last packet taken in step
    uint64_t scan_ = 0;      // out of step, passing over: next candidate
    bool held_ = false;
    uint64_t heldStart_ = 0, heldSize_ = 0;
    bool nextHeld_ = false;  // an unconfirmed start within the held one
    uint64_t nextHeldStart_ = 0;
    uint64_t passEnd_ = 0, passSize_ = 0;
    uint64_t insideEnd_ = 0; // inside: the last candidate position + 1
    bool insideUnconfirmed_ = false;
    uint64_t insideUnconfirmedStart_ = 0, insideUnconfirmedSize_ = 0;
    uint64_t covered_ = 0;   // end of the bytes events cover
    // The first bytes of the stream at covered_, for the reason of a
    // skipped range that starts there (the window may have moved on).
    struct {
        uint64_t offset = 0;
        uint8_t bytes[20] = {};
        size_t count = 0;
    } head_;
    QueuedEvent queue_[4] = {};
    size_t queued_ = 0;
    struct {
        uint64_t offset = 0;
        uint16_t index[5] = {};
        uint8_t value[5] = {};
        size_t count = 0;
    } saved_;
};

}  // namespace zorvel::stream
