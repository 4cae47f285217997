// Frames out of presentation order (B-frames), as a camera sends them: in
// decode order, each packet at its frame's capture (presentation) time. A
// video track of a codec that reorders (H.264, H.265, MPEG-4 part 2) goes
// through ReorderWindow, which tells such a frame from a time that went
// back, and DecodeTimes, which gives the frames the decode times a file
// needs.
//
// The rule, for a frame that is not a key frame, at a time before the
// newest time so far: it is a reordered frame, kept at its own time, when
//   - it is later than a time kept from before it (after a key frame too:
//     an open GOP's frames shown before their key frame),
//   - it goes back from the newest time by at most kReorderFrames frame
//     steps and at most kReorderMilliseconds,
//   - and it falls into a hole among the times so far: no frame has its
//     time, and it lies at least half a frame step (less a millisecond of
//     rounding) from the times on both sides.
// The frame step is the smallest distance between neighbouring times among
// the last kTimesKept frames; while the track has only two times (its first
// key frame and the frame that jumped ahead of the frames to come), it is
// their distance split into kReorderFrames + 1 steps. Any other time that
// goes back is left to TrackClock's rules: a packet slightly early lands
// within half a step of the one before it, or where a frame is; a clock
// set back goes back further. A time more than kFarMilliseconds after the
// newest (a damaged time, or a clock step forward) is passed over: the
// frames after it are measured against the times before it, until a key
// frame after such a step starts again from its own time.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <queue>
#include <set>
#include <vector>

#include "track_clock.h"

namespace zorvel::exporter {

inline constexpr int64_t kReorderFrames = 8;
inline constexpr int64_t kReorderMilliseconds = 1000;

class ReorderWindow {
public:
    // The next frame in decode order: true when it is a reordered frame.
    bool Reordered(int64_t milliseconds, bool key) {
        if (key) {
            if (!open_ || milliseconds < newest_ || milliseconds - newest_ > kFarMilliseconds) {
                times_.clear();  // nothing to measure the step with across a step or damage
                newest_ = milliseconds;
            }
            Insert(milliseconds);
            newest_ = std::max(newest_, milliseconds);
            open_ = true;
            return false;
        }
        if (!open_) {
            return false;
        }
        if (milliseconds >= newest_) {
            if (milliseconds - newest_ > kFarMilliseconds) {
                return false;  // a damaged time, or a step that the next key frame starts from
            }
            newest_ = milliseconds;
            Insert(milliseconds);
            return false;
        }
        if (newest_ - milliseconds > kReorderMilliseconds || times_.count(milliseconds)) {
            return false;
        }
        const std::optional<int64_t> step = Step();
        const auto upper = times_.upper_bound(milliseconds);
        if (!step || upper == times_.begin() || upper == times_.end() ||
            newest_ - milliseconds > kReorderFrames * *step) {
            return false;
        }
        const int64_t below = milliseconds - *std::prev(upper);
        const int64_t above = *upper - milliseconds;
        if (2 * below + 2 < *step || 2 * above + 2 < *step) {
            return false;
        }
        Insert(milliseconds);
        return true;
    }
    // The frame step, once two times are known.
    std::optional<int64_t> Step() const {
        std::optional<int64_t> step;
        for (auto it = times_.begin(); it != times_.end() && std::next(it) != times_.end(); ++it) {
            const int64_t d = *std::next(it) - *it;
            step = step ? std::min(*step, d) : d;
        }
        if (step && times_.size() == 2) {
            step = std::max<int64_t>(1, *step / (kReorderFrames + 1));
        }
        return step;
    }

private:
    static constexpr size_t kTimesKept = 64;
    void Insert(int64_t milliseconds) {
        times_.insert(milliseconds);
        while (times_.size() > kTimesKept) {
            times_.erase(times_.begin());
        }
    }

    std::set<int64_t> times_;
    int64_t newest_ = 0;
    bool open_ = false;
};

// Decode times from presentation times in decode order, for a track whose
// frames go back at most `delay` places: a frame's decode time is the
// smallest of the last delay + 1 presentation times (the first frames' from
// times a frame duration apart before the first). Decode times come out
// strictly increasing and never after their frame's presentation time; a
// frame that goes back further than `delay` is shown right after the decode
// time before it (its presentation time is raised).
class DecodeTimes {
public:
    void Restart(int delay) {
        delay_ = delay;
        pending_ = {};
        last_.reset();
    }
    int Delay() const { return delay_; }
    // The frame's decode time; `pts` may be raised.
    int64_t Next(int64_t &pts, int64_t duration) {
        if (!last_) {
            for (int i = delay_; i > 0; --i) {
                pending_.push(pts - i * std::max<int64_t>(1, duration));
            }
        }
        pending_.push(pts);
        int64_t dts = pending_.top();
        pending_.pop();
        if (last_ && dts <= *last_) {
            dts = *last_ + 1;
        }
        pts = std::max(pts, dts);
        last_ = dts;
        return dts;
    }

private:
    int delay_ = 0;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> pending_;
    std::optional<int64_t> last_;
};

}  // namespace zorvel::exporter
