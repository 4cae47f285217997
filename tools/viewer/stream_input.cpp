#include "stream_input.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "progress_line.h"
#include "stream_reader.h"

namespace zorvel::inspect {
namespace {

constexpr size_t kLiveBlock = size_t{64} << 10;
// How far a pass over a mapped file goes between looks at its output and
// progress, and the output a single pass lets wait before writing it.
constexpr uint64_t kProgressStep = uint64_t{64} << 10;
constexpr size_t kOutputBatch = size_t{1} << 20;
// Pieces of a file under --jobs: at most 8 MiB, so that the output waiting
// in the pieces in flight stays bounded, and at least 64 KiB; eight a thread
// or more, so that the threads share the work evenly.
uint64_t PieceSize(uint64_t size, unsigned jobs) {
    return std::clamp<uint64_t>(size / (uint64_t{8} * jobs), uint64_t{64} << 10, uint64_t{8} << 20);
}

ReaderOptions Settings(const InspectOptions &options) {
    ReaderOptions settings;
    settings.max_packet_size = options.maxPacket;
    return settings;
}

// What happens to an event that reaches a cut (its bytes end past the cut,
// or it starts at or after it): stop before it, or go on.
enum class AtCut { stop, go_on };

// A fresh reader over data[from .. end - 1], read where it lies: fed in
// place at once, so that no byte is copied (packets are handed out in the
// mapping) and the reader works only as far as next() is called.
PacketReader ReaderOver(uint8_t *data, uint64_t from, uint64_t end, const InspectOptions &options) {
    PacketReader reader(Settings(options));
    (void)reader.feed_in_place(data + from, static_cast<size_t>(end - from));  // keeps nothing: cannot fail
    reader.finish();
    return reader;
}

// Runs a fresh reader over data[cuts[first] ..] and hands every event to
// `handler` until `decide(j, event)` says stop for an event reaching
// cuts[j] (j > first); the last cut is the end of the data. Returns the
// cut where it stopped. `progress` runs with the offset reached every
// kProgressStep bytes or so, and at the end.
size_t RunFrom(uint8_t *data, const std::vector<uint64_t> &cuts, size_t first, const InspectOptions &options,
               EventHandler &handler, const std::function<AtCut(size_t, const StreamEvent &)> &decide,
               const std::function<void(uint64_t)> &progress) {
    const uint64_t base = cuts[first];
    const uint64_t end = cuts.back();
    PacketReader reader = ReaderOver(data, base, end, options);
    size_t cut = first + 1;
    uint64_t reported = base;
    while (auto event = reader.next()) {
        const uint64_t at = base + event->offset;
        if (at - reported >= kProgressStep) {
            progress(at);
            reported = at;
        }
        while (cut + 1 < cuts.size() && (at >= cuts[cut] || at + event->size > cuts[cut])) {
            if (decide(cut, StreamEvent{event->kind, event->packet, at, event->size, event->missing}) ==
                AtCut::stop) {
                return cut;
            }
            ++cut;
        }
        HandEvent(handler, at, *event);
    }
    progress(end);
    return cuts.size() - 1;
}

// The first event of a fresh reader at data[at ..]: its size when it is a
// packet that starts there, else 0.
uint64_t PacketAt(uint8_t *data, uint64_t at, uint64_t end, const InspectOptions &options) {
    PacketReader reader = ReaderOver(data, at, end, options);
    const auto event = reader.next();
    return event && event->kind == StreamEvent::Kind::packet && event->offset == 0 ? event->size : 0;
}

// Places to cut the file: near every PieceSize bytes, at a known packet start
// whose successor starts where its length word says (or the file ends).
// Only a hint: where the pieces do not meet as one pass would, they are
// decoded again as one.
std::vector<uint64_t> Cuts(const uint8_t *data, uint64_t size, const InspectOptions &options) {
    // The first byte of a length word no larger than the maximum: a cheap
    // test that passes over most payload bytes before the library's check.
    const uint64_t largestFirstByte = std::min<uint64_t>(255, options.maxPacket >> 24);
    auto knownStart = [&](uint64_t at, uint64_t &length) {
        const size_t available = static_cast<size_t>(std::min<uint64_t>(20, size - at));
        return data[at] <= largestFirstByte &&
               Zorvel_CheckPacketStart(data + at, available, options.maxPacket, &length) == ZORVEL_START_PACKET;
    };
    const uint64_t piece = PieceSize(size, options.jobs);
    const size_t count = size > piece ? static_cast<size_t>((size - 1) / piece) : 0;
    std::vector<uint64_t> found(count, 0);  // 0: none near that place
    auto search = [&](size_t first) {
        for (size_t i = first; i < count; i += options.jobs) {
            const uint64_t nominal = (i + 1) * piece;
            const uint64_t limit = std::min(size, nominal + piece / 2);
            for (uint64_t at = nominal; at < limit; ++at) {
                uint64_t length = 0, next = 0;
                if (knownStart(at, length) && at + length <= size &&
                    (at + length == size || knownStart(at + length, next))) {
                    found[i] = at;
                    break;
                }
            }
        }
    };
    std::vector<std::thread> searchers;
    for (unsigned t = 0; t < options.jobs; ++t) {
        searchers.emplace_back(search, t);
    }
    for (std::thread &searcher : searchers) {
        searcher.join();
    }
    std::vector<uint64_t> cuts{0};
    for (uint64_t at : found) {
        if (at > cuts.back() && at < size) {
            cuts.push_back(at);
        }
    }
    cuts.push_back(size);
    return cuts;
}

struct Piece {
    std::unique_ptr<EventHandler> handler;
    uint64_t firstPacket = 0;  // size of the packet a fresh reader finds at the piece's start, 0: none
    uint64_t packetAtEnd = 0;  // size of the packet the piece's reader found at its end, 0: none
    bool done = false;
};

Outcome Finish(EventHandler &handler, Totals &totals, Outcome outcome) {
    handler.WriteTo(stdout, stderr, &totals);  // the totals so far date its leading damage
    totals.Merge(handler.Counted());
    return handler.Damaged() ? Worse(outcome, Outcome::BadInput) : outcome;
}

}  // namespace

Outcome InspectLive(int fd, const InputName &input, const InspectOptions &options, Totals &totals) {
    ProgressLine progress(input.name, std::nullopt);
    PacketReader reader(Settings(options));
    EventHandler handler(options, input.ordinal, input.name, input.tag);
    std::vector<uint8_t> block(kLiveBlock);
    uint64_t consumed = 0;
    Outcome outcome = Outcome::Clean;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            handler.WriteTo(stdout, stderr);
            std::fflush(stdout);
            std::fprintf(stderr, "zorvel-inspect: %s: %s\n", input.name.c_str(), std::strerror(errno));
            outcome = Outcome::Failed;
            break;
        }
        if (got == 0) {
            break;
        }
        consumed += static_cast<uint64_t>(got);
        reader.feed(block.data(), static_cast<size_t>(got));
        DrainEvents(reader, 0, handler);
        // One read returns what has arrived: what it completed goes out now.
        handler.WriteTo(stdout, stderr);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            // Output lost: a live input would be read on for nothing, and
            // its end is not the stream's (no truncated end to report).
            return Finish(handler, totals, Outcome::Failed);
        }
        progress.Update(consumed);
    }
    reader.finish();
    DrainEvents(reader, 0, handler);
    return Finish(handler, totals, outcome);
}

Outcome InspectFile(uint8_t *data, uint64_t size, const InputName &input, const InspectOptions &options,
                    Totals &totals) {
    ProgressLine progress(input.name, size);
    auto makeHandler = [&] {
        return std::make_unique<EventHandler>(options, input.ordinal, input.name, input.tag, data, size);
    };
    const std::vector<uint64_t> cuts = options.jobs > 1 ? Cuts(data, size, options) : std::vector<uint64_t>{0, size};
    const size_t pieces = cuts.size() - 1;
    Outcome outcome = Outcome::Clean;
    if (pieces == 1) {
        std::unique_ptr<EventHandler> handler = makeHandler();
        RunFrom(data, cuts, 0, options, *handler, [](size_t, const StreamEvent &) { return AtCut::go_on; },
                [&](uint64_t reached) {
                    if (handler->Pending() >= kOutputBatch) {
                        handler->WriteTo(stdout, stderr);
                    }
                    progress.Update(reached);
                });
        return Finish(*handler, totals, outcome);
    }

    // Workers decode pieces in order of their index, at most `window`
    // pieces ahead of the one being written.
    std::vector<Piece> results(pieces);
    std::mutex lock;
    std::condition_variable changed;
    size_t nextPiece = 0, written = 0;
    const size_t window = 2 * size_t{options.jobs} + 2;
    auto work = [&] {
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return nextPiece >= pieces || nextPiece < written + window; });
                if (nextPiece >= pieces) {
                    return;
                }
                index = nextPiece++;
            }
            Piece piece;
            piece.handler = makeHandler();
            // The piece's reader stops at the first event reaching its end.
            RunFrom(data, cuts, index, options, *piece.handler,
                    [&](size_t, const StreamEvent &event) {
                        const bool atEnd = event.kind == StreamEvent::Kind::packet && event.offset == cuts[index + 1];
                        piece.packetAtEnd = atEnd ? event.size : 0;
                        return AtCut::stop;
                    },
                    [](uint64_t) {});
            piece.firstPacket = index == 0 ? 0 : PacketAt(data, cuts[index], size, options);
            std::lock_guard<std::mutex> held(lock);
            piece.done = true;
            results[index] = std::move(piece);
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < options.jobs; ++i) {
        workers.emplace_back(work);
    }
    auto wait = [&](size_t index) -> Piece & {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return results[index].done; });
        return results[index];
    };
    auto advance = [&](size_t to) {
        std::lock_guard<std::mutex> held(lock);
        for (size_t i = written; i < to; ++i) {
            results[i].handler.reset();
        }
        written = to;
        changed.notify_all();
    };
    for (size_t k = 0; k < pieces;) {
        Piece &piece = wait(k);
        // Two pieces meet as one pass when the packet the first found at
        // its end is the one a fresh reader finds there: from that packet
        // on, both readers are in step after the same packet.
        const bool meets = k + 1 == pieces || (piece.packetAtEnd != 0 && piece.packetAtEnd == wait(k + 1).firstPacket);
        if (meets) {
            outcome = Finish(*piece.handler, totals, outcome);
            advance(k + 1);
            progress.Update(cuts[k + 1]);
            ++k;
            continue;
        }
        // Damage across the cut: decode again from this piece's start, as
        // one pass, up to the first later cut where that pass and a fresh
        // reader agree.
        std::unique_ptr<EventHandler> again = makeHandler();
        const size_t to = RunFrom(
            data, cuts, k, options, *again,
            [&](size_t j, const StreamEvent &event) {
                const bool agree = event.kind == StreamEvent::Kind::packet && event.offset == cuts[j] &&
                                   event.size == PacketAt(data, cuts[j], size, options);
                return agree ? AtCut::stop : AtCut::go_on;
            },
            [](uint64_t) {});
        outcome = Finish(*again, totals, outcome);
        advance(to);
        progress.Update(cuts[to]);
        k = to;
    }
    {
        std::lock_guard<std::mutex> held(lock);
        nextPiece = pieces;
        changed.notify_all();
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    return outcome;
}

}  // namespace zorvel::inspect
