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
//     afterwards;
//   - a reordered frame (reorder_window.h) keeps its own time, shifted as
//     the track is, and is passed over by the rules above: they look at the
//     frames around it.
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
    Reordered,  // a reordered frame, at its own time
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
    void Add(int64_t cameraMilliseconds, T value, bool reordered = false) {
        pending_.push_back({std::move(value), cameraMilliseconds, reordered});
    }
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
        if (entry.reordered && last_) {
            return TakeReordered(out);
        }
        const std::optional<int64_t> next = Plain(1), second = Plain(2);
        if (!last_) {
            // The first packet: damaged when the two after it agree with each
            // other and not with it.
            if (!second && !ended_) {
                return std::nullopt;
            }
            int64_t utc = at;
            if (second && Far(*next, at) && !Far(*second, *next)) {
                out.kind = TimeKind::Damaged;
                utc = *next;
            }
            return Take(out, utc, utc);
        }
        const int64_t before = *last_;
        if (at >= before && at - before <= kFarMilliseconds) {
            return Take(out, at, at + shift_);
        }
        if (!next && !ended_) {
            return std::nullopt;
        }
        const std::optional<int64_t> after = next;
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
        bool reordered;
    };
    // The camera time of the n-th packet after the first that is not a
    // reordered frame.
    std::optional<int64_t> Plain(size_t n) const {
        for (size_t i = 1; i < pending_.size(); ++i) {
            if (!pending_[i].reordered && --n == 0) {
                return pending_[i].camera;
            }
        }
        return std::nullopt;
    }
    // A reordered frame: at its own time, leaving the track's times as they were.
    ClockedPacket<T> TakeReordered(ClockedPacket<T> &out) {
        out.value = std::move(pending_.front().value);
        out.utcMilliseconds = pending_.front().camera;
        out.milliseconds = pending_.front().camera + shift_;
        out.kind = TimeKind::Reordered;
        pending_.pop_front();
        return std::move(out);
    }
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
// strictly increasing. Holds at most one run. A reordered frame keeps its
// own time, goes out in its place among the others, and leaves the run and
// the measured rate as they were (the rate of a track with reordered frames
// is set from outside).
template <typename T>
class EqualTimeSpread {
public:
    explicit EqualTimeSpread(int64_t defaultDuration) : duration_(defaultDuration) {}

    // A frame at `milliseconds`, never before the one before it (but for a
    // reordered frame).
    void Add(int64_t milliseconds, T value, bool reordered = false) {
        if (reordered) {
            if (run_.empty()) {
                ready_.push_back({std::move(value), milliseconds, duration_});
            } else {
                run_.push_back({std::move(value), milliseconds});
            }
            return;
        }
        if (!run_.empty() && milliseconds != runAt_) {
            Spread(milliseconds);
        }
        if (run_.empty()) {
            runAt_ = milliseconds;
        }
        run_.push_back({std::move(value), std::nullopt});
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
    void SetDuration(int64_t milliseconds) { duration_ = std::max<int64_t>(1, milliseconds); }

private:
    static constexpr size_t kLongestRun = 256;
    struct Held {
        T value;
        std::optional<int64_t> own;  // a reordered frame's time
    };

    void Spread(std::optional<int64_t> next) {
        int64_t count = 0;
        for (const Held &held : run_) {
            count += held.own ? 0 : 1;
        }
        int64_t step = duration_;
        if (next && *next - runAt_ <= 1000 && count == static_cast<int64_t>(run_.size())) {
            step = std::max<int64_t>(1, (*next - runAt_) / count);
            duration_ = step;  // the measured rate
        } else if (next && *next - runAt_ <= 1000) {
            step = std::max<int64_t>(1, std::min(duration_, (*next - runAt_) / count));
        }
        int64_t at = runAt_;
        for (Held &held : run_) {
            if (held.own) {
                ready_.push_back({std::move(held.value), *held.own, duration_});
                continue;
            }
            at = std::max(at, previous_ + 1);
            ready_.push_back({std::move(held.value), at, step});
            previous_ = at;
            at += step;
        }
        run_.clear();
    }

    std::deque<Held> run_;
    int64_t runAt_ = 0;
    int64_t previous_ = INT64_MIN / 2;
    int64_t duration_;
    std::deque<Out> ready_;
};

}  // namespace zorvel::exporter
