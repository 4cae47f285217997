// The state machine behind ZorvelReader: splits a byte stream fed in any
// chunks into packets, finds its way back to packets after damage and
// accounts for every byte. The rules are R1 to R9 of the comment of
// ZorvelReader in zorvel.h, cited here by number; every question they ask
// is answered only once the bytes it needs have arrived (or the input has
// ended), so the events never depend on how the stream was cut into chunks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/candidate_scan.h"
#include "stream/skip_reason.h"
#include "stream/stream_buffer.h"
#include "stream/written_bytes.h"
#include "zorvel.h"

namespace zorvel::stream {

// An event in stream offsets: the buffer may move before it is handed out.
struct QueuedEvent {
    uint32_t kind;  // ZORVEL_EVENT_*
    uint64_t offset, size, held, missing, claimed;
    int32_t reason;
    bool fromPrefixCopy;  // a packet's bytes are in StreamReader::prefix_
};

class StreamReader {
public:
    StreamReader(uint64_t maxPacketSize, bool searchInside) noexcept;

    // ZORVEL_OK; ZORVEL_ERROR after Finish; ZORVEL_E_MEMORY with the
    // reader as it was.
    int32_t Feed(const uint8_t *bytes, size_t count) noexcept;
    int32_t FeedInPlace(uint8_t *bytes, size_t count) noexcept;
    void Finish() noexcept { finished_ = true; }
    // True when an event was written.
    bool Next(ZorvelStreamEvent &event) noexcept;
    // Up to capacity events into the records at records, stride bytes
    // apart (at least sizeof(ZorvelStreamEvent)), each as Next would write
    // it with its structSize set to stride; how many.
    size_t NextBatch(uint8_t *records, size_t stride, size_t capacity) noexcept;
    uint64_t BufferedSize() const noexcept { return buffer_.held(); }

private:
    enum class Mode { in_step, inspecting, searching, done };
    // What is known about a claim (offset, size) while the reader doubts it.
    enum class Doubt { none, header, cut };
    enum class Header { junk, known, unknown, short_header, wait };
    enum class Quality { end, over, good, weak, tail, bad, wait };
    enum class ScanStep { found, done, wait };
    enum class Early { contradicted, stands, wait };
    enum class Took { in_step, queued, none, held_back };

    struct Claim {
        uint64_t offset = 0, size = 0;
        bool hasFirst = false;
        uint64_t first = 0, firstSize = 0;  // its first candidate, while remembered
        Doubt doubt = Doubt::none;
        uint64_t end() const noexcept { return offset + size; }
    };
    // A scan of a claim's inside for candidates, resumable.
    struct Scan {
        uint64_t pos = 0;
        bool hasFirst = false;
        uint64_t first = 0, firstSize = 0;
    };

    uint64_t end() const noexcept { return buffer_.end(); }
    uint8_t *at(uint64_t offset) const noexcept { return buffer_.at(offset); }

    Header HeaderAt(uint64_t p, uint64_t *size) const noexcept;
    Quality QualityAt(uint64_t q) const noexcept;
    ScanStep ScanClaim(const Claim &claim, Scan &scan, uint64_t *found) const noexcept;

    Early EarlyContradiction(uint64_t p, uint64_t size) noexcept;
    bool TakeInStep(ZorvelStreamEvent &event) noexcept;
    Took TakeOne(ZorvelStreamEvent &event, bool onlyInStep) noexcept;
    size_t RunInStep(uint8_t *records, size_t stride, size_t from, size_t capacity) noexcept;
    void Prescan(uint64_t p, uint64_t size) noexcept;
    bool NextQueued(ZorvelStreamEvent &event) noexcept;
    bool StepInStep() noexcept;
    bool StepInspecting() noexcept;
    bool StepSearching() noexcept;
    void Inspect(uint64_t offset, uint64_t size) noexcept;
    void AfterInspection() noexcept;
    void FollowFirst() noexcept;
    uint64_t FirstNeeded() const noexcept;
    uint64_t FollowNeeded(const Scan &scan) const noexcept;
    void SearchFrom(uint64_t p, const Claim *doubt) noexcept;
    void EndOfSearch() noexcept;
    void Settle(uint64_t taken) noexcept;

    void Queue(uint32_t kind, uint64_t offset, uint64_t size, uint64_t held, uint64_t missing,
               uint64_t claimed) noexcept;
    void EmitPacket(uint64_t offset, uint64_t size, uint64_t held) noexcept;
    void Truncated(uint64_t offset, uint64_t missing) noexcept;
    void SkipTo(uint64_t offset) noexcept;
    void CoverTo(uint64_t offset) noexcept;
    template <typename Append>
    int32_t Take(const uint8_t *bytes, size_t count, Append append) noexcept;
    uint64_t HeadTailMissing() noexcept;
    void EnsureHead() noexcept;
    uint64_t Needed() const noexcept;
    uint64_t ExpectedEnd() const noexcept;
    uint64_t InStepSize(const uint8_t *header) const noexcept;
    uint64_t Limit() const noexcept;

    uint64_t max_;
    bool searchInside_;
    CandidateScan nextCandidate_ = nullptr;
    InStepRunner fastRun_ = nullptr;  // packets in step with the search inlined, where the processor has it
    // Positions of the claim at prescanOffset_ before prescanTo_ hold no
    // known start.
    uint64_t prescanOffset_ = ~uint64_t{0}, prescanTo_ = 0;
    // The packet in step at early_.offset whose claim is asked whether a
    // candidate inside it is confirmed by a known start inside it too:
    // positions before early_.pos are looked at; pending are where the
    // candidates found so far end, their headers still to come.
    struct {
        uint64_t offset = ~uint64_t{0}, pos = 0;
        bool hasFirst = false;
        uint64_t first = 0, firstSize = 0;
        uint64_t pending[8] = {};
        size_t pendingCount = 0;
    } early_;
    StreamBuffer buffer_;
    bool finished_ = false;
    Mode mode_ = Mode::in_step;
    uint64_t pos_ = 0;     // in step: where the next packet should start; searching: next position
    bool hasClaim_ = false;
    Claim claim_;          // in step: the previous packet; inspecting: the packet; searching: in doubt
    Scan scan_;            // inspecting
    // searching: the known start at pos_ being decided
    bool candidate_ = false;
    uint64_t candidateSize_ = 0;
    bool prefixCopied_ = false;
    Scan candidateScan_;
    // A first candidate above the maximum is not kept in the window: it is
    // decided alongside, as the search would decide it, with its first
    // bytes in prefix_.
    bool following_ = false;
    uint64_t followed_ = 0;
    Scan followScan_;
    bool followCopied_ = false;
    uint64_t covered_ = 0;  // end of the bytes events cover
    // The first bytes of the stream at covered_, for the reason of a
    // skipped range that starts there (the window may have moved on).
    SkipHead head_;
    QueuedEvent queue_[4] = {};
    size_t queued_ = 0;
    // What the parses may have written into the packet handed out last.
    WrittenBytes saved_;
    // The first bytes of a packet above the maximum that the search takes
    // only after passing over it.
    uint8_t prefix_[ZORVEL_PACKET_READ_LIMIT] = {};
};

}  // namespace zorvel::stream
