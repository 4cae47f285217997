/*
 * Produces the bytes of one stream, piece by piece, together with the time each unit is due. More
 * fetches the next unit from the walk over the recordings, starts new rounds when looping, and
 * asks the Pacer when the unit may go. TakePiece then reads part of that unit through Fill, moves
 * its seconds field on in later rounds, and appends it to the output, by way of Damage if it
 * belongs to a packet and there are rules.
 */
#include "paced_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "read_at.h"

namespace zorvel::serve {
namespace {

// The size of both buffers and the upper limit of a piece, so a piece fits in either.
constexpr uint64_t kPiece = 256 * 1024;
constexpr int64_t kClockJumpMs = 86400 * 1000;

}  // namespace

// Times are measured from an anchor, a pair of wall time and packet time, so rounding does not add
// up from packet to packet. At rate 2, a packet 2000 ms after the anchor is due 1 second after it.
Clock::time_point Pacer::Due(bool timed, int64_t utcMs) {
    if (!timed) {
        // Has no time of its own, so it goes with the timed unit before it, or at the start if
        // there was none.
        return anchored_ ? previousDue_ : start_;
    }
    if (!anchored_) {
        anchorWall_ = start_;
        anchorMs_ = utcMs;
        anchored_ = true;
    } else if (utcMs < previousMs_ || utcMs - previousMs_ > kClockJumpMs) {
        // After a clock jump the packet is due together with the one before, and later ones are
        // measured from it.
        anchorWall_ = previousDue_;
        anchorMs_ = utcMs;
    }
    const double nanoseconds = static_cast<double>(utcMs - anchorMs_) * 1e6 / rate_;
    // With a very small rate the quotient could exceed int64_t, and the cast would be undefined;
    // the cap is about 31 years.
    previousDue_ = anchorWall_ + std::chrono::nanoseconds(static_cast<int64_t>(std::min(nanoseconds, 1e18)));
    previousMs_ = utcMs;
    return previousDue_;
}

PacedStream::PacedStream(const std::vector<Recording> &recordings, const StreamSettings &settings,
                         Clock::time_point start, std::function<void(const std::string &)> say)
    : recordings_(recordings), walk_(recordings), pacer_(start, settings.rate),
      damage_(settings.damage, say), loop_(settings.loop), say_(std::move(say)), block_(kPiece), scratch_(kPiece) {}

// Makes block_ hold `count` bytes of the current unit's recording from `offset`; count must not
// exceed kPiece. It reads a full block, so small units that follow are often served from memory.
bool PacedStream::Fill(uint64_t offset, uint64_t count) {
    const uint32_t recording = unit_.recording;
    if (recording == blockRecording_ && offset >= blockStart_ && offset + count <= blockStart_ + blockSize_) {
        return true;
    }
    blockRecording_ = recording;
    blockStart_ = offset;
    int readError = 0;
    blockSize_ = recording::ReadAt(recordings_[recording].fd, offset, block_.data(), block_.size(), &readError);
    // A short read near the end of the file is fine as long as it covers what was asked for.
    if (blockSize_ < count) {
        error_ = recordings_[recording].name + ": " +
                 (readError != 0 ? std::strerror(readError) : "the file became shorter while it was sent");
        blockSize_ = 0;
        return false;
    }
    return true;
}

bool PacedStream::More() {
    while (!haveUnit_ && !ended_) {
        switch (walk_.Next(unit_, error_)) {
            case RecordingWalk::Step::failed:
                ended_ = true;
                break;
            case RecordingWalk::Step::end:
                // A round without bytes would otherwise restart for ever.
                if (!loop_ || roundBytes_ == 0) {
                    ended_ = true;
                    break;
                }
                if (round_ == 0) {
                    // Whole seconds past the first round's span: the next
                    // round begins after every packet of this one, and the
                    // millisecond fields stay as they are.
                    shiftSeconds_ = timeSeen_ ? (latestMs_ - earliestMs_) / 1000 + 1 : 0;
                }
                if (uint64_t{largestSeconds_} + static_cast<uint64_t>(shiftSeconds_) * (round_ + 1) > 0xffffffffu) {
                    // The field would wrap to 1970: a reader's times would go back.
                    say_("the loop ends after round " + std::to_string(round_ + 1) +
                         ": the next would carry the seconds field past its largest value (2106-02-07T06:28:15Z)");
                    ended_ = true;
                    break;
                }
                ++round_;
                roundBytes_ = 0;
                walk_.Restart();
                break;
            case RecordingWalk::Step::unit: {
                haveUnit_ = true;
                unitTaken_ = 0;
                roundBytes_ += unit_.size;
                // Only the first round is measured, as every later shift is a multiple of its
                // span.
                if (unit_.timed && round_ == 0) {
                    earliestMs_ = timeSeen_ ? std::min(earliestMs_, unit_.utcMs) : unit_.utcMs;
                    latestMs_ = timeSeen_ ? std::max(latestMs_, unit_.utcMs) : unit_.utcMs;
                    timeSeen_ = true;
                }
                // If the first round spans 4400 ms, shiftSeconds_ is 4400 / 1000 + 1 = 5, and
                // round 2 is moved on by 10000 ms.
                const int64_t shiftMs = static_cast<int64_t>(round_) * shiftSeconds_ * 1000;
                due_ = pacer_.Due(unit_.timed, unit_.utcMs + shiftMs);
                break;
            }
        }
    }
    if (ended_ && !endTold_) {
        endTold_ = true;
        damage_.End(packetIndex_);
    }
    return haveUnit_;
}

bool PacedStream::TakePiece(std::vector<uint8_t> &out, bool &unitStart) {
    if (!More()) {
        return false;
    }
    unitStart = unitTaken_ == 0;
    // A unit of 600000 bytes goes out as 262144, 262144 and 75712.
    const uint64_t wanted = std::min(kPiece, unit_.size - unitTaken_);
    const uint64_t at = unit_.offset + unitTaken_;
    if (!Fill(at, wanted)) {
        haveUnit_ = false;
        ended_ = true;
        return false;
    }
    // Copied so that the rewriting below leaves the cached file bytes unchanged.
    std::memcpy(scratch_.data(), block_.data() + (at - blockStart_), wanted);
    // Only a unit's first piece holds the header, and 17 bytes are needed to reach byte 16.
    if (unitStart && unit_.packet && unit_.timed && wanted >= 17) {
        // The seconds field (bytes 13 to 16, big-endian), moved on by the rounds before.
        uint8_t *seconds = scratch_.data() + 13;
        uint32_t value = (uint32_t{seconds[0]} << 24) | (uint32_t{seconds[1]} << 16) | (uint32_t{seconds[2]} << 8) |
                         seconds[3];
        if (round_ == 0) {
            largestSeconds_ = std::max(largestSeconds_, value);
        }
        // No overflow: a round that would carry a field past 2^32 - 1 is not begun.
        value += static_cast<uint32_t>(static_cast<uint64_t>(shiftSeconds_) * round_);
        seconds[0] = static_cast<uint8_t>(value >> 24);
        seconds[1] = static_cast<uint8_t>(value >> 16);
        seconds[2] = static_cast<uint8_t>(value >> 8);
        seconds[3] = static_cast<uint8_t>(value);
    }
    const bool last = unitTaken_ + wanted == unit_.size;
    if (unit_.packet && damage_.Any()) {
        PieceSpot spot;
        spot.packet = packetIndex_;
        spot.pieceStart = unitTaken_;
        spot.packetSize = unit_.size;
        spot.last = last;
        spot.recording = &recordings_[unit_.recording].name;
        spot.recordingOffset = unit_.offset;
        spot.round = round_;
        damage_.Apply(spot, scratch_.data(), wanted, out);
    } else {
        out.insert(out.end(), scratch_.data(), scratch_.data() + wanted);
    }
    unitTaken_ += wanted;
    if (last) {
        haveUnit_ = false;
        // Counts on across recordings and rounds; bytes outside packets take no number.
        if (unit_.packet) {
            ++packetIndex_;
        }
    }
    return true;
}

}  // namespace zorvel::serve
