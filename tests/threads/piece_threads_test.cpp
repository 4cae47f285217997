// The engine that decodes a recording's pieces on threads and hands them out
// in order (tools/recording/piece_threads), which the inspector's --jobs and
// the Python extension's tables run on. Built without the tools so that the
// ThreadSanitizer job runs it too.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "packet_builder.h"
#include "piece_threads.h"

namespace {

using zorvel::recording::FindCut;
using zorvel::recording::FindCuts;
using zorvel::recording::PieceThreads;
using zorvel::recording::RecordingBytes;
using zorvel::recording::RunShares;
using zorvel::test::Bytes;
using zorvel::test::PacketBuilder;

// Counts what the decode and drop callbacks saw.
struct Seen {
    std::mutex lock;
    std::vector<int> decoded, dropped;  // times each piece was decoded, dropped
    std::set<std::thread::id> threads;
    explicit Seen(size_t pieces) : decoded(pieces, 0), dropped(pieces, 0) {}
};

TEST(PieceThreads, EveryPieceOnceInOrderAndNeverTooFarAhead) {
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        constexpr size_t kPieces = 300, kAhead = 3;
        Seen seen(kPieces);
        std::vector<uint64_t> results(kPieces, 0);  // written by the threads without a lock of their own
        std::atomic<size_t> released{0};
        std::atomic<bool> tooFar{false};
        {
            PieceThreads pool(
                kPieces, threads, kAhead, PieceThreads::Caller::waits,
                [&](size_t i) {
                    if (i >= released.load() + kAhead) {
                        tooFar = true;
                    }
                    results[i] = uint64_t{i} * i + 1;
                    std::lock_guard<std::mutex> held(seen.lock);
                    ++seen.decoded[i];
                },
                [&](size_t i) {
                    std::lock_guard<std::mutex> held(seen.lock);
                    ++seen.dropped[i];
                });
            for (size_t i = 0; i < kPieces; ++i) {
                pool.Wait(i);
                ASSERT_EQ(results[i], uint64_t{i} * i + 1) << threads << " threads, piece " << i;
                results[i] = 0;  // the caller's join: the result is its own now
                released = i + 1;
                pool.Release(i + 1);
            }
        }
        EXPECT_FALSE(tooFar) << threads << " threads";
        EXPECT_EQ(seen.decoded, std::vector<int>(kPieces, 1)) << threads << " threads";
        EXPECT_EQ(seen.dropped, std::vector<int>(kPieces, 1)) << threads << " threads";
    }
}

TEST(PieceThreads, PiecesReleasedBeforeTheyStartAreNeverDecoded) {
    // The inspector's join after damage across a cut: one pass decoded
    // pieces 0 to 39 again, so they are released at once.
    constexpr size_t kPieces = 50, kAhead = 4;
    Seen seen(kPieces);
    {
        PieceThreads pool(
            kPieces, 3, kAhead, PieceThreads::Caller::waits,
            [&](size_t i) {
                std::lock_guard<std::mutex> held(seen.lock);
                ++seen.decoded[i];
            },
            [&](size_t i) {
                std::lock_guard<std::mutex> held(seen.lock);
                ++seen.dropped[i];
            });
        pool.Wait(0);
        pool.Release(40);
        for (size_t i = 40; i < kPieces; ++i) {
            pool.Wait(i);
        }
        pool.Release(kPieces);
    }
    for (size_t i = 0; i < kPieces; ++i) {
        const int expected = i < kAhead || i >= 40 ? 1 : 0;
        // Pieces 1 to 3 may or may not have started before the release.
        if (i == 0 || i >= 40) {
            EXPECT_EQ(seen.decoded[i], 1) << "piece " << i;
        } else {
            EXPECT_LE(seen.decoded[i], expected) << "piece " << i;
        }
        EXPECT_EQ(seen.dropped[i], seen.decoded[i]) << "piece " << i;
    }
}

TEST(PieceThreads, TheCallersThreadDecodesWhatNoThreadStarted) {
    // No thread at all (as when the system refuses every one), and the
    // caller as the only one of one thread: every piece is decoded on the
    // caller's thread, in order.
    for (const auto caller : {PieceThreads::Caller::waits, PieceThreads::Caller::decodes}) {
        const unsigned threads = caller == PieceThreads::Caller::waits ? 0 : 1;
        std::vector<size_t> order;
        std::set<std::thread::id> where;
        {
            PieceThreads pool(20, threads, 20, caller, [&](size_t i) {
                order.push_back(i);
                where.insert(std::this_thread::get_id());
            });
            for (size_t i = 0; i < 20; ++i) {
                pool.Wait(i);
            }
        }
        std::vector<size_t> expected(20);
        for (size_t i = 0; i < 20; ++i) {
            expected[i] = i;
        }
        EXPECT_EQ(order, expected);
        EXPECT_EQ(where, std::set<std::thread::id>{std::this_thread::get_id()});
    }
}

TEST(PieceThreads, ACallerThatDecodesSharesTheWork) {
    constexpr size_t kPieces = 64;
    Seen seen(kPieces);
    {
        PieceThreads pool(kPieces, 4, kPieces, PieceThreads::Caller::decodes, [&](size_t i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> held(seen.lock);
            ++seen.decoded[i];
            seen.threads.insert(std::this_thread::get_id());
        });
        for (size_t i = 0; i < kPieces; ++i) {
            pool.Wait(i);
        }
    }
    EXPECT_EQ(seen.decoded, std::vector<int>(kPieces, 1));
    EXPECT_LE(seen.threads.size(), 4u);  // three threads and the caller
}

TEST(PieceThreads, StoppingEarlyWaitsForThePiecesStarted) {
    // A stop signal: the caller leaves after the first piece; what the
    // threads had started finishes before the pool is gone.
    std::atomic<int> running{0}, finished{0};
    {
        PieceThreads pool(1000, 4, 10, PieceThreads::Caller::waits, [&](size_t) {
            ++running;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            ++finished;
        });
        pool.Wait(0);
    }
    EXPECT_EQ(running.load(), 0);
    EXPECT_LE(finished.load(), 11);  // at most `ahead` past the first, unreleased, piece
}

TEST(RunShares, EveryShareOnce) {
    for (const unsigned shares : {1u, 2u, 7u}) {
        std::vector<std::atomic<int>> runs(shares);
        RunShares(shares, [&](unsigned share) { ++runs[share]; });
        for (unsigned share = 0; share < shares; ++share) {
            EXPECT_EQ(runs[share].load(), 1) << shares << " shares";
        }
    }
}

TEST(FindCuts, TheSameCutsOnAnyNumberOfThreads) {
    // Packets of 224 bytes, and 100 bytes of damage near the middle.
    Bytes bytes;
    for (size_t i = 0; i < 400; ++i) {
        const Bytes packet = PacketBuilder().Codec("h264").Payload(Bytes(200, 0x41)).Build();
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        if (i == 200) {
            bytes.insert(bytes.end(), 100, 0xEE);
        }
    }
    const RecordingBytes memory{bytes.data(), bytes.size(), nullptr};
    constexpr uint64_t kPiece = 4096, kMax = uint64_t{64} << 20;
    // Every multiple of the piece below the size, as FindCut finds it.
    std::vector<uint64_t> expected{0};
    std::vector<uint8_t> window;
    for (uint64_t nominal = kPiece; nominal < bytes.size(); nominal += kPiece) {
        if (const uint64_t cut = FindCut(memory, nominal, kPiece, kMax, window); cut != 0) {
            expected.push_back(cut);
        }
    }
    expected.push_back(bytes.size());
    ASSERT_EQ(expected.size(), 2 + (bytes.size() - 1) / kPiece);
    EXPECT_EQ(expected[1], 4256u);  // the packet after 4096: the 20th, at 19 * 224
    for (const unsigned threads : {1u, 2u, 3u, 16u}) {
        EXPECT_EQ(FindCuts(memory, kPiece, kMax, threads), expected) << threads << " threads";
    }
    // No piece, or one piece as large as the recording: no cut.
    EXPECT_EQ(FindCuts(memory, 0, kMax, 4), (std::vector<uint64_t>{0, bytes.size()}));
    EXPECT_EQ(FindCuts(memory, bytes.size(), kMax, 4), (std::vector<uint64_t>{0, bytes.size()}));
}

}  // namespace
