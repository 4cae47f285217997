#include "stream/stream_reader.h"

#include "header/codec_table.h"
#include "stream/candidate_scan.h"

namespace zorvel::stream {
namespace {

constexpr uint64_t kCompactStep = 64 * 1024;

uint64_t PacketSizeOf(const uint8_t *header) noexcept {
    const uint32_t lengthWord = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                                (uint32_t{header[2]} << 8) | uint32_t{header[3]};
    return uint64_t{4} + lengthWord;
}

// A codec code the table does not know is still four characters: the
// bytes of a header read from the wrong place mostly are not.
bool PrintableCode(const uint8_t *header) noexcept {
    for (int i = 4; i < 8; ++i) {
        if (header[i] < 0x20 || header[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace

StreamReader::StreamReader(uint64_t maxPacketSize, bool searchInside) noexcept
    : max_(maxPacketSize < ZORVEL_PACKET_READ_LIMIT ? ZORVEL_PACKET_READ_LIMIT : maxPacketSize),
      searchInside_(searchInside) {}

uint64_t StreamReader::limit() const noexcept { return max_ + 20 + kCompactStep; }

int32_t StreamReader::Feed(const uint8_t *bytes, size_t count) noexcept {
    if (count == 0) {
        return ZORVEL_OK;
    }
    if (finished_) {
        return ZORVEL_ERROR;
    }
    const uint64_t from = end();
    if (!buffer_.Append(needed(), bytes, count, limit())) {
        return ZORVEL_E_MEMORY;
    }
    capture_head(from, bytes, count);
    return ZORVEL_OK;
}

int32_t StreamReader::FeedInPlace(uint8_t *bytes, size_t count) noexcept {
    if (count == 0) {
        return ZORVEL_OK;
    }
    if (finished_) {
        return ZORVEL_ERROR;
    }
    const uint64_t from = end();
    if (!buffer_.AppendInPlace(needed(), bytes, count, limit())) {
        return ZORVEL_E_MEMORY;
    }
    capture_head(from, bytes, count);
    return ZORVEL_OK;
}

bool StreamReader::Next(ZorvelStreamEvent &event) noexcept {
    while (queued_ == 0) {
        if (!step()) {
            return false;
        }
    }
    const QueuedEvent q = queue_[0];
    for (size_t i = 1; i < queued_; ++i) {
        queue_[i - 1] = queue_[i];
    }
    --queued_;
    ZorvelStreamEvent out{};
    out.structSize = event.structSize;
    out.kind = q.kind;
    out.offset = q.offset;
    out.size = q.size;
    out.missing = q.missing;
    out.claimed = q.claimed;
    out.reason = q.reason;
    if (q.kind == ZORVEL_EVENT_PACKET) {
        out.packet = at(q.offset);
        out.packetBytes = q.held;
        out.isPrefix = q.held < q.size ? 1u : 0u;
    }
    // The record of this version; a caller's larger one keeps the rest.
    event = out;
    return true;
}

// The header check with no upper bound on the size: the reader tells
// oversized packets from implausible ones itself.
StreamReader::Start StreamReader::check(uint64_t offset) const noexcept {
    uint64_t size = 0;
    const int32_t kind = Zorvel_CheckPacketStart(at(offset), static_cast<size_t>(end() - offset),
                                                 UINT64_MAX, &size);
    return {kind, size};
}

// Whether the header at offset confirms the packet that ends there: a
// known start (of any size), or with knownOnly false also an unknown-codec
// start within max_.
StreamReader::Verdict StreamReader::successor(uint64_t offset, bool knownOnly) const noexcept {
    if (offset > end()) {
        return finished_ ? Verdict::no : Verdict::wait;
    }
    if (offset == end()) {
        return finished_ ? Verdict::yes : Verdict::wait;
    }
    const Start start = check(offset);
    if (start.kind == ZORVEL_START_NEED_MORE) {
        return finished_ ? Verdict::yes : Verdict::wait;
    }
    if (start.kind == ZORVEL_START_PACKET) {
        return Verdict::yes;
    }
    return start.kind == ZORVEL_START_UNKNOWN_CODEC && !knownOnly && start.size <= max_
               ? Verdict::yes
               : Verdict::no;
}

void StreamReader::queue(uint32_t kind, uint64_t offset, uint64_t size, uint64_t held,
                         uint64_t missing) noexcept {
    queue_[queued_++] = {kind, offset, size, held, missing, 0, 0};
}

void StreamReader::cover(uint64_t offset) noexcept {
    if (offset <= covered_) {
        return;
    }
    covered_ = offset;
    head_.offset = offset;
    head_.count = 0;
    if (offset >= buffer_.base() && offset < end()) {
        capture_head(offset, at(offset), static_cast<size_t>(end() - offset));
    }
}

// Keeps the bytes of [from, from + count) that fall into the first 20 at
// head_.offset.
void StreamReader::capture_head(uint64_t from, const uint8_t *bytes, size_t count) noexcept {
    const uint64_t want = head_.offset + head_.count;
    if (head_.count == 20 || want < from || want >= from + count) {
        return;
    }
    while (head_.count < 20 && head_.offset + head_.count < from + count) {
        head_.bytes[head_.count] = bytes[head_.offset + head_.count - from];
        ++head_.count;
    }
}

// Why no packet starts at covered_, from its first bytes alone, so that
// the answer does not depend on what the window still holds.
int32_t StreamReader::head_reason() const noexcept {
    const uint8_t *h = head_.bytes;
    if (head_.count < 4) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    const uint64_t size = PacketSizeOf(h);
    if (size < 20) {
        return ZORVEL_REASON_LENGTH_BELOW_16;
    }
    if (head_.count < 20) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    if (16 + 4 * uint64_t{h[19]} > size - 4) {
        return ZORVEL_REASON_EXTENSION_PAST_LENGTH;
    }
    if (FindCodec(h + 4) == nullptr) {
        return ZORVEL_REASON_UNKNOWN_CODEC;
    }
    return ZORVEL_REASON_NONE;
}

void StreamReader::emit_packet(uint64_t offset, uint64_t size, uint64_t held) noexcept {
    skip_to(offset);
    queue(ZORVEL_EVENT_PACKET, offset, size, held, 0);
    cover(offset + size);
    save_written_bytes(offset, held);
}

void StreamReader::skip_to(uint64_t offset) noexcept {
    if (offset > covered_) {
        queue(ZORVEL_EVENT_SKIPPED, covered_, offset - covered_, 0, 0);
        queue_[queued_ - 1].reason = head_reason();
        cover(offset);
    }
}

// The library's parses write header bytes 11 and 12 and, in AMR audio
// with a rate block, three rate bytes. They are kept here and put back
// before the packet's bytes are searched again.
void StreamReader::save_written_bytes(uint64_t offset, uint64_t held) noexcept {
    const uint8_t *p = at(offset);
    saved_.offset = offset;
    saved_.count = 0;
    auto keep = [&](uint64_t index) {
        if (index < held) {
            saved_.index[saved_.count] = static_cast<uint16_t>(index);
            saved_.value[saved_.count] = p[index];
            ++saved_.count;
        }
    };
    keep(11);
    keep(12);
    if (held >= 24 && (p[20] & 0x40) != 0 && p[5] == 'A' && p[6] == 'M' && p[7] == 'R' &&
        (p[4] == 'S' || p[4] == 'G')) {
        const uint64_t frames = p[21];
        const uint64_t rate = (p[20] & 0x80) == 0 && frames >= 2 ? 22 + 2 * frames : 24;
        for (uint64_t i = 0; i < 3; ++i) {
            keep(rate + i);
        }
    }
}

void StreamReader::restore_written_bytes(uint64_t offset) noexcept {
    if (saved_.count != 0 && saved_.offset == offset && offset >= buffer_.base()) {
        uint8_t *p = at(offset);
        // Written only where a parse changed a byte: bytes fed in place may
        // be a private file mapping, where every write copies a page, and
        // other readers may read the same bytes.
        for (size_t i = 0; i < saved_.count; ++i) {
            if (offset + saved_.index[i] < end() && p[saved_.index[i]] != saved_.value[i]) {
                p[saved_.index[i]] = saved_.value[i];
            }
        }
    }
    saved_.count = 0;
}

void StreamReader::search_from(uint64_t offset) noexcept {
    mode_ = Mode::out_of_step;
    scan_ = offset;
    held_ = false;
    nextHeld_ = false;
}

uint64_t StreamReader::next_candidate(uint64_t from, uint64_t to) const noexcept {
    return from + NextCandidate(at(from), static_cast<size_t>(to - from));
}

bool StreamReader::step() noexcept {
    // Out of step the reader looks into bytes it has handed out.
    if (saved_.count != 0 && mode_ != Mode::in_step) {
        restore_written_bytes(saved_.offset);
    }
    switch (mode_) {
    case Mode::in_step: return step_in_step();
    case Mode::inside: return step_inside();
    case Mode::out_of_step: return step_out_of_step();
    case Mode::passing_over: return step_passing_over();
    case Mode::done: return false;
    }
    return false;
}

bool StreamReader::lose_step() noexcept {
    if (hasPrevious_) {
        hasPrevious_ = false;
        restore_written_bytes(previous_);
        search_from(previous_ + 1);
    } else {
        search_from(pos_);
    }
    return true;
}

bool StreamReader::step_in_step() noexcept {
    if (pos_ == end()) {
        if (finished_) {
            mode_ = Mode::done;
        }
        return false;
    }
    const Start start = check(pos_);
    if (start.kind == ZORVEL_START_NEED_MORE) {
        if (!finished_) {
            return false;
        }
        const uint64_t present = end() - pos_;
        const uint64_t missing = present >= 4 ? PacketSizeOf(at(pos_)) - present : 20 - present;
        skip_to(pos_);
        queue(ZORVEL_EVENT_TRUNCATED, pos_, present, 0, missing);
        cover(end());
        hasPrevious_ = false;
        mode_ = Mode::done;
        return true;
    }
    if (start.kind == ZORVEL_START_NONE) {
        return lose_step();
    }
    const uint64_t size = start.size;
    if (start.kind == ZORVEL_START_UNKNOWN_CODEC) {
        if (!PrintableCode(at(pos_)) || size > max_ ||
            (hasPrevious_ && pos_ + size + 20 - previous_ > max_ + 20)) {
            return lose_step();
        }
        const Verdict verdict = successor(pos_ + size, true);
        if (verdict == Verdict::wait) {
            return false;
        }
        if (verdict == Verdict::no) {
            return lose_step();
        }
        take(pos_, size);
        return true;
    }
    hasPrevious_ = false;
    if (size > max_) {
        if (end() - pos_ < ZORVEL_PACKET_READ_LIMIT) {
            return finished_ ? truncate(pos_, size) : false;
        }
        emit_packet(pos_, size, ZORVEL_PACKET_READ_LIMIT);
        passEnd_ = pos_ + size;
        passSize_ = size;
        insideUnconfirmed_ = false;
        mode_ = Mode::passing_over;
        scan_ = pos_ + 1;
        return true;
    }
    if (end() - pos_ < size) {
        return finished_ ? truncate(pos_, size) : false;
    }
    take(pos_, size);
    return true;
}

void StreamReader::take(uint64_t offset, uint64_t size) noexcept {
    emit_packet(offset, size, size);
    hasPrevious_ = true;
    previous_ = offset;
    pos_ = offset + size;
    mode_ = Mode::inside;
    scan_ = offset + 20;
    insideEnd_ = searchInside_ && size >= 40 ? offset + size - 19 : scan_;
    insideUnconfirmed_ = false;
}

bool StreamReader::step_inside() noexcept {
    while (scan_ < insideEnd_) {
        scan_ = next_candidate(scan_, insideEnd_);
        if (scan_ == insideEnd_) {
            break;
        }
        const Start start = check(scan_);
        if (start.kind != ZORVEL_START_PACKET || start.size > max_ ||
            scan_ + start.size - previous_ > max_) {
            ++scan_;
            continue;
        }
        const Verdict verdict = successor(scan_ + start.size, true);
        if (verdict == Verdict::wait) {
            return false;
        }
        if (verdict == Verdict::yes) {
            hasPrevious_ = false;
            if (insideUnconfirmed_) {
                search_from(insideUnconfirmedStart_);
            } else {
                pos_ = scan_;
                mode_ = Mode::in_step;
            }
            return true;
        }
        if (!insideUnconfirmed_) {
            insideUnconfirmed_ = true;
            insideUnconfirmedStart_ = scan_;
        }
        ++scan_;
    }
    mode_ = Mode::in_step;
    return true;
}

bool StreamReader::truncate(uint64_t offset, uint64_t size) noexcept {
    const uint64_t present = end() - offset;
    skip_to(offset);
    queue(ZORVEL_EVENT_TRUNCATED, offset, present, 0, size - present);
    cover(end());
    hasPrevious_ = false;
    search_from(offset + 1);
    return true;
}

bool StreamReader::step_out_of_step() noexcept {
    for (;;) {
        if (held_ && scan_ >= heldStart_ + heldSize_) {
            held_ = false;
            take(heldStart_, heldSize_);
            hasPrevious_ = false;
            mode_ = Mode::out_of_step;
            scan_ = nextHeld_ ? nextHeldStart_ : heldStart_ + heldSize_;
            nextHeld_ = false;
            return true;
        }
        if (available_at(scan_) < 20) {
            if (!finished_) {
                return false;
            }
            return finish_search();
        }
        if (!MayStartCodec(at(scan_)[4])) {
            ++scan_;
            continue;
        }
        const Start start = check(scan_);
        if (start.kind != ZORVEL_START_PACKET || start.size > max_) {
            ++scan_;
            continue;
        }
        if (held_ && !finished_ && scan_ + start.size + 20 - heldStart_ > max_ + 20) {
            held_ = false;
            emit_packet(heldStart_, heldSize_, heldSize_);
            if (nextHeld_) {
                search_from(nextHeldStart_);
            }
            return true;
        }
        const Verdict verdict = successor(scan_ + start.size);
        if (verdict == Verdict::wait) {
            return false;
        }
        if (verdict == Verdict::yes) {
            if (nextHeld_) {
                search_from(nextHeldStart_);
                return true;
            }
            held_ = false;
            take(scan_, start.size);
            return true;
        }
        if (!held_) {
            held_ = true;
            heldStart_ = scan_;
            heldSize_ = start.size;
        } else if (!nextHeld_) {
            nextHeld_ = true;
            nextHeldStart_ = scan_;
        }
        ++scan_;
    }
}

bool StreamReader::finish_search() noexcept {
    if (held_) {
        held_ = false;
        if (heldStart_ + heldSize_ <= end()) {
            take(heldStart_, heldSize_);
            hasPrevious_ = false;
            search_from(nextHeld_ ? nextHeldStart_ : pos_);
            return true;
        }
        const uint64_t present = end() - heldStart_;
        skip_to(heldStart_);
        queue(ZORVEL_EVENT_TRUNCATED, heldStart_, present, 0, heldSize_ - present);
        cover(end());
        mode_ = Mode::done;
        return true;
    }
    skip_to(end());
    mode_ = Mode::done;
    return queued_ != 0;
}

bool StreamReader::step_passing_over() noexcept {
    for (;;) {
        if (insideUnconfirmed_ && scan_ >= insideUnconfirmedStart_ + insideUnconfirmedSize_) {
            search_from(insideUnconfirmedStart_);
            return true;
        }
        if (scan_ >= passEnd_) {
            pos_ = passEnd_;
            hasPrevious_ = false;
            mode_ = Mode::in_step;
            return true;
        }
        if (available_at(scan_) < 20) {
            if (!finished_) {
                return false;
            }
            if (passEnd_ <= end()) {
                pos_ = passEnd_;
                hasPrevious_ = false;
                mode_ = Mode::in_step;
                return true;
            }
            const uint64_t present = end() - passStart();
            queue(ZORVEL_EVENT_TRUNCATED, passStart(), present, 0, passEnd_ - end());
            cover(end());
            mode_ = Mode::done;
            return true;
        }
        if (!MayStartCodec(at(scan_)[4])) {
            ++scan_;
            continue;
        }
        const Start start = check(scan_);
        if (start.kind != ZORVEL_START_PACKET || start.size > max_) {
            ++scan_;
            continue;
        }
        if (insideUnconfirmed_ && scan_ + start.size - insideUnconfirmedStart_ > max_) {
            search_from(insideUnconfirmedStart_);
            return true;
        }
        const Verdict verdict = successor(scan_ + start.size);
        if (verdict == Verdict::wait) {
            return false;
        }
        if (verdict == Verdict::yes && scan_ + start.size <= end()) {
            if (insideUnconfirmed_) {
                search_from(insideUnconfirmedStart_);
            } else {
                take(scan_, start.size);
            }
            return true;
        }
        if (!insideUnconfirmed_) {
            insideUnconfirmed_ = true;
            insideUnconfirmedStart_ = scan_;
            insideUnconfirmedSize_ = start.size;
        }
        ++scan_;
    }
}

// The first byte the reader may still need.
uint64_t StreamReader::needed() const noexcept {
    uint64_t first = end();
    auto need = [&](uint64_t offset) { first = offset < first ? offset : first; };
    switch (mode_) {
    case Mode::in_step: need(hasPrevious_ ? previous_ : pos_); break;
    case Mode::inside: need(previous_); break;
    case Mode::out_of_step: need(held_ ? heldStart_ : scan_); break;
    case Mode::passing_over: need(insideUnconfirmed_ ? insideUnconfirmedStart_ : scan_); break;
    case Mode::done: break;
    }
    for (size_t i = 0; i < queued_; ++i) {
        need(queue_[i].offset);
    }
    return first < buffer_.base() ? buffer_.base() : first;
}

}  // namespace zorvel::stream
