/*
 * Hands out pieces by a state kept for each under one lock: waiting, then started, then done, or
 * skipped when released before it was started. Worker threads and the caller's Wait take pieces
 * through the same states, so each is decoded at most once, and the lock is let go while a
 * callback runs. One condition variable wakes both sides when a decode ends or Release moves the
 * window on. The destructor joins the workers, so what the callbacks use must outlive the object.
 */
#include "piece_threads.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zorvel::recording {

void RunShares(unsigned shares, const std::function<void(unsigned share)> &work) {
    std::vector<std::thread> running;
    // The first share without a thread of its own: if the thread for share 3 of 5 does not start,
    // the caller runs 0, 3 and 4.
    unsigned started = 1;
    try {
        running.reserve(shares);
        for (; started < shares; ++started) {
            running.emplace_back(work, started);
        }
    } catch (const std::system_error &) {
        // Fewer threads than asked for: their shares are this thread's.
    }
    work(0);
    for (unsigned share = started; share < shares; ++share) {
        work(share);
    }
    for (std::thread &thread : running) {
        thread.join();
    }
}

std::vector<uint64_t> FindCuts(const RecordingBytes &bytes, uint64_t piece, uint64_t maxPacketSize,
                               unsigned threads) {
    const uint64_t size = bytes.size;
    // Counts the multiples below the size: 100 bytes in pieces of 30 give 99 / 30 = 3 (30, 60,
    // 90), but 90 bytes give 2, as 90 is the end itself.
    const size_t count = piece > 0 && size > piece ? static_cast<size_t>((size - 1) / piece) : 0;
    std::vector<uint64_t> found(count, 0);  // 0: none near that multiple
    const unsigned shares = static_cast<unsigned>(std::clamp<size_t>(count, 1, std::max(1u, threads)));
    RunShares(shares, [&](unsigned share) {
        std::vector<uint8_t> window;
        // The shares interleave, so no two threads write the same element and `found` needs no
        // lock.
        for (size_t i = share; i < count; i += shares) {
            found[i] = FindCut(bytes, (i + 1) * piece, piece, maxPacketSize, window);
        }
    });
    std::vector<uint64_t> cuts;
    cuts.reserve(count + 2);
    cuts.push_back(0);
    for (const uint64_t at : found) {
        // Keeps the cuts strictly rising, which also leaves out the zeros.
        if (at > cuts.back() && at < size) {
            cuts.push_back(at);
        }
    }
    cuts.push_back(size);
    return cuts;
}

PieceThreads::PieceThreads(size_t pieces, unsigned threads, size_t ahead, Caller caller,
                           std::function<void(size_t)> decode, std::function<void(size_t)> drop)
    : pieces_(pieces),
      ahead_(std::max<size_t>(ahead, 1)),
      caller_(caller),
      decode_(std::move(decode)),
      drop_(std::move(drop)),
      states_(pieces, State::waiting),
      droppedEarly_(pieces, 0) {
    size_t wanted = std::min<size_t>(threads, pieces);
    if (caller == Caller::decodes && wanted > 0) {
        --wanted;
    }
    try {
        threads_.reserve(wanted);
        for (size_t i = 0; i < wanted; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (const std::system_error &) {
        // Fewer threads: Wait decodes what no thread started.
    }
}

PieceThreads::~PieceThreads() {
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_) {
        thread.join();
    }
}

size_t PieceThreads::NextToStart() {
    while (next_ < pieces_ && states_[next_] != State::waiting) {
        ++next_;
    }
    // With `ahead_` 4 and `released_` 2, pieces 2 to 5 may start. `pieces_` means none left or too
    // far ahead; Work tells them apart by `next_`.
    return next_ < pieces_ && next_ < released_ + ahead_ ? next_ : pieces_;
}

void PieceThreads::Decode(std::unique_lock<std::mutex> &held, size_t index) {
    states_[index] = State::started;
    held.unlock();
    decode_(index);
    held.lock();
    states_[index] = State::done;
    // Read under the lock that set done: Release either saw the piece started and left the drop to
    // this thread, or sees it done and drops it itself.
    if (droppedEarly_[index] != 0 && drop_) {
        held.unlock();
        drop_(index);  // released: no other thread touches its result any more
        held.lock();
    }
    changed_.notify_all();
}

void PieceThreads::Work() {
    std::unique_lock<std::mutex> held(lock_);
    while (!stopping_) {
        if (const size_t index = NextToStart(); index < pieces_) {
            Decode(held, index);
        } else if (next_ >= pieces_) {
            return;  // every piece is started
        } else {
            changed_.wait(held);
        }
    }
}

void PieceThreads::Wait(size_t index) {
    std::unique_lock<std::mutex> held(lock_);
    // The awaited piece is taken even beyond the `ahead_` window, so waiting for it cannot block
    // on a release; other pieces keep to the window.
    while (states_[index] != State::done && states_[index] != State::skipped) {
        if (states_[index] == State::waiting) {
            Decode(held, index);  // no thread took it: a thread refused to start, or all are busy
        } else if (const size_t other = caller_ == Caller::decodes ? NextToStart() : pieces_; other < pieces_) {
            Decode(held, other);
        } else {
            changed_.wait(held);
        }
    }
}

void PieceThreads::Release(size_t to) {
    std::vector<size_t> done;
    {
        std::lock_guard<std::mutex> held(lock_);
        to = std::min(to, pieces_);
        for (size_t i = released_; i < to; ++i) {
            if (states_[i] == State::waiting) {
                states_[i] = State::skipped;
            } else if (states_[i] == State::started) {
                droppedEarly_[i] = 1;
            } else if (states_[i] == State::done) {
                done.push_back(i);
            }
        }
        released_ = std::max(released_, to);
    }
    changed_.notify_all();
    // Outside the lock, so that freeing results holds up no worker.
    if (drop_) {
        for (const size_t i : done) {
            drop_(i);
        }
    }
}

}  // namespace zorvel::recording
