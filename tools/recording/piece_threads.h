// Decoding a recording in pieces on threads and handing the pieces out in
// order: the engine of the inspector's --jobs and of the Python extension's
// tables. Where to cut and when two pieces meet is piece_cuts.h; what a
// piece's decode yields and how pieces are joined is the caller's.
//
//   - Pieces are started in order of their index, each once, on up to
//     `threads` threads; at most `ahead` pieces past the first one the
//     caller has not released yet, so that the results waiting in memory
//     stay bounded whatever the recording's length.
//   - The caller waits for piece after piece in order and releases them
//     once joined; a piece released before it was started is never decoded.
//   - A thread the system refuses to start (a limit on threads or on address
//     space) only means fewer threads: the caller's own thread decodes a
//     piece it waits for that no thread has started.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "piece_cuts.h"

namespace zorvel::recording {

// Runs `work(share)` for every share in [0, shares): shares 1 on on threads
// of their own, share 0 (and those of threads that could not be started) on
// the caller's thread; returns when all are done.
void RunShares(unsigned shares, const std::function<void(unsigned share)> &work);

// The cuts of a recording into pieces of about `piece` bytes: 0, then near
// every multiple of `piece` below the size the cut FindCut finds there (none
// where it finds none), then the size. Searched on up to `threads` threads.
std::vector<uint64_t> FindCuts(const RecordingBytes &bytes, uint64_t piece, uint64_t maxPacketSize,
                               unsigned threads);

class PieceThreads {
public:
    // How the caller's thread takes part.
    enum class Caller {
        waits,    // it only joins; `threads` threads decode
        decodes,  // it is one of the `threads`: while it waits it decodes pieces not started yet
    };

    // Starts decoding `pieces` pieces: `decode(i)` fills the caller's result
    // of piece i (each result is only touched by one thread at a time, and
    // Wait makes its writes seen). `drop(i)` (when given) frees the result
    // of a piece released while it was being decoded, once it is done.
    PieceThreads(size_t pieces, unsigned threads, size_t ahead, Caller caller, std::function<void(size_t)> decode,
                 std::function<void(size_t)> drop = {});
    // No piece starts any more; waits for those being decoded.
    ~PieceThreads();
    PieceThreads(const PieceThreads &) = delete;
    PieceThreads &operator=(const PieceThreads &) = delete;

    // Returns once piece `index` (not released) is decoded.
    void Wait(size_t index);
    // The pieces before `to` are done with: their results done are dropped
    // here, those being decoded when they are done, and those not started
    // are never started. Threads may now go `ahead` pieces past `to`.
    void Release(size_t to);

private:
    enum class State : uint8_t { waiting, started, done, skipped };
    void Work();
    // Under the lock: the next piece a thread may start, or `pieces_`.
    size_t NextToStart();
    void Decode(std::unique_lock<std::mutex> &held, size_t index);

    const size_t pieces_, ahead_;
    const Caller caller_;
    const std::function<void(size_t)> decode_, drop_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<State> states_;
    std::vector<char> droppedEarly_;  // released while being decoded
    size_t next_ = 0;                 // no piece before it is waiting
    size_t released_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zorvel::recording
