// The times of one track as cameras really send them, turned into times a
// file can hold, packet by packet, with a look-ahead of two packets:
//   - a packet far off from its neighbours, which agree with each other (one
//     packet dated 2106 among packets of 2023), has a damaged time: it keeps
//     its place, at the time halfway between its neighbours, and is reported;
//   - a jump after which the later packets go on from the new time is a real
//     clock step: kept as a step (forward: a gap; back: the track goes on
//     right after its last time, shifted by the step; forward longer than
//     the longest gap the file can hold: that gap, shifted the same way);
//   - a packet a little before the one before it, when the one after it is
//     not (jitter), is taken at that one's time: equal times are spread
//     afterwards.
// Nothing here drops a packet.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

namespace zorvel::exporter {

// Times further apart than this disagree.
inline constexpr int64_t kFarMilliseconds = 10000;
// The last packet, which no later one can confirm, is damaged this far off.
inline constexpr int64_t kLastPacketFarOff = int64_t{24} * 3600 * 1000;

enum class TimeKind {
    Normal,
    Damaged,  // far off from its neighbours: placed between them
    Step,     // the first packet after a clock step
};

template <typename T>
struct ClockedPacket {
    T value;
    int64_t cameraMilliseconds = 0;  // the packet's time as sent
    int64_t milliseconds = 0;        // its time on the track's clock: mended, shifted past steps back
    int64_t utcMilliseconds = 0;     // its UTC time as mended (no shift): what names a segment
    TimeKind kind = TimeKind::Normal;
    bool shortened = false;          // a step forward shortened to the longest gap
};

template <typename T>
class TrackClock {
public:
    void Add(int64_t cameraMilliseconds, T value) { pending_.push_back({std::move(value), cameraMilliseconds}); }
    // No packet follows (the input ended or the export stops).
    void End() { ended_ = true; }
    bool Empty() const { return pending_.empty(); }

    // The next packet whose time is decided, in the order they came.
    std::optional<ClockedPacket<T>> Next() {
        if (pending_.empty()) {
            return std::nullopt;
        }
        Entry &entry = pending_.front();
        const int64_t at = entry.camera;
        ClockedPacket<T> out;
        out.cameraMilliseconds = at;
        if (!last_) {
            // The first packet: damaged when the two after it agree with each
            // other and not with it.
            if (pending_.size() < 3 && !ended_) {
                return std::nullopt;
            }
            int64_t utc = at;
            if (pending_.size() >= 3 && Far(pending_[1].camera, at) && !Far(pending_[2].camera, pending_[1].camera)) {
                out.kind = TimeKind::Damaged;
                utc = pending_[1].camera;
            }
            return Take(out, utc, utc);
        }
        const int64_t before = *last_;
        if (at >= before && at - before <= kFarMilliseconds) {
            return Take(out, at, at + shift_);
        }
        if (pending_.size() < 2 && !ended_) {
            return std::nullopt;
        }
        const std::optional<int64_t> after =
            pending_.size() >= 2 ? std::optional<int64_t>(pending_[1].camera) : std::nullopt;
        const bool lastFarOff = !after && (at - before > kLastPacketFarOff || before - at > kLastPacketFarOff);
        if (Far(at, before) && ((after && !Far(*after, before)) || lastFarOff)) {
            // The one after it goes on from before (or none follows and it
            // is a day off: a file that long would be the damage's): this
            // time is damaged.
            out.kind = TimeKind::Damaged;
            const int64_t between = after ? std::max(before, before + (*after - before) / 2) : before;
            return Take(out, between, between + shift_);
        }
        if (at < before && !Far(at, before) && !(after && *after < before)) {
            // Jitter: one packet a little early is taken at the time before it.
            return Take(out, before, before + shift_);
        }
        // A clock step: the packets after it go on from its time (or it is the last).
        out.kind = TimeKind::Step;
        if (at < before) {
            shift_ = lastOnClock_ + stepGap_ - at;  // goes on right after the last time on the clock
        } else if (longestGap_ > 0 && at + shift_ - lastOnClock_ > longestGap_) {
            shift_ = lastOnClock_ + longestGap_ - at;
            out.shortened = true;
        }
        return Take(out, at, at + shift_);
    }
    // How far after the last time a track goes on after a step back.
    void SetStepGap(int64_t milliseconds) { stepGap_ = milliseconds; }
    // The longest gap a step forward leaves (0: as it came).
    void SetLongestGap(int64_t milliseconds) { longestGap_ = milliseconds; }

private:
    struct Entry {
        T value;
        int64_t camera;
    };
    static bool Far(int64_t a, int64_t b) { return a - b > kFarMilliseconds || b - a > kFarMilliseconds; }

    ClockedPacket<T> Take(ClockedPacket<T> &out, int64_t utc, int64_t onClock) {
        out.value = std::move(pending_.front().value);
        pending_.pop_front();
        out.utcMilliseconds = utc;
        out.milliseconds = std::max(onClock, lastOnClock_);
        last_ = utc;
        lastOnClock_ = out.milliseconds;
        return std::move(out);
    }

    std::deque<Entry> pending_;
    std::optional<int64_t> last_;  // UTC of the last decided packet
    int64_t lastOnClock_ = INT64_MIN;
    int64_t shift_ = 0;
    int64_t stepGap_ = 0;
    int64_t longestGap_ = 0;
    bool ended_ = false;
};

// Spreads video frames of equal time: a run of N frames at one time is
// spread to the next time when that is at most a second later (a coarse
// clock), else at the track's measured frame duration. Times come out
// strictly increasing. Holds at most one run.
template <typename T>
class EqualTimeSpread {
public:
    explicit EqualTimeSpread(int64_t defaultDuration) : duration_(defaultDuration) {}

    // A frame at `milliseconds`, never before the one before it.
    void Add(int64_t milliseconds, T value) {
        if (!run_.empty() && milliseconds != runAt_) {
            Spread(milliseconds);
        }
        if (run_.empty()) {
            runAt_ = milliseconds;
        }
        run_.push_back(std::move(value));
        if (run_.size() >= kLongestRun) {
            Spread(std::nullopt);
        }
    }
    void End() {
        if (!run_.empty()) {
            Spread(std::nullopt);
        }
    }
    // The next frame whose time is decided, with its time and duration.
    struct Out {
        T value;
        int64_t milliseconds;
        int64_t duration;
    };
    std::optional<Out> Next() {
        if (ready_.empty()) {
            return std::nullopt;
        }
        Out out = std::move(ready_.front());
        ready_.pop_front();
        return out;
    }
    int64_t Duration() const { return duration_; }

private:
    static constexpr size_t kLongestRun = 256;

    void Spread(std::optional<int64_t> next) {
        const int64_t count = static_cast<int64_t>(run_.size());
        int64_t step = duration_;
        if (next && *next - runAt_ <= 1000) {
            step = std::max<int64_t>(1, (*next - runAt_) / count);
            duration_ = step;  // the measured rate
        }
        int64_t at = runAt_;
        for (T &value : run_) {
            at = std::max(at, previous_ + 1);
            ready_.push_back({std::move(value), at, step});
            previous_ = at;
            at += step;
        }
        run_.clear();
    }

    std::deque<T> run_;
    int64_t runAt_ = 0;
    int64_t previous_ = INT64_MIN / 2;
    int64_t duration_;
    std::deque<Out> ready_;
};

}  // namespace zorvel::exporter
