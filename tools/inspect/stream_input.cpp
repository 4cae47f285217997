#include "stream_input.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "event_dispatch.h"
#include "file_bytes.h"
#include "input_progress.h"
#include "piece_cuts.h"
#include "piece_threads.h"
#include "stop_signals.h"

namespace zorvel::inspect {
namespace {

// How far a pass goes between looks at its progress, and the output a pass
// over a file lets wait before writing it.
constexpr uint64_t kProgressStep = uint64_t{64} << 10;
constexpr size_t kOutputBatch = size_t{1} << 20;
// Pieces of a file under --jobs: at most 1 MiB, so that the output waiting
// in the pieces in flight stays the same whatever the file's size, and at
// least 64 KiB; eight a thread or more, so that the threads share the work
// evenly.
uint64_t PieceSize(uint64_t size, unsigned jobs) {
    return std::clamp<uint64_t>(size / (uint64_t{8} * jobs), uint64_t{64} << 10, uint64_t{1} << 20);
}

ReaderOptions Settings(const InspectOptions &options) {
    ReaderOptions settings;
    settings.max_packet_size = options.maxPacket;
    settings.search_inside_packets = options.searchInsidePackets;
    return settings;
}

void Complain(const std::string &message) {
    const recording::WritesHeld held;
    std::fflush(stdout);  // every line before the message comes first, whole
    std::fprintf(stderr, "zorvel-inspect: %s\n", message.c_str());
}

// What happens to an event that reaches a cut (its bytes end past the cut,
// or it starts at or after it): stop before it, or go on.
enum class AtCut { stop, go_on };

struct Run {
    size_t stoppedAt = 0;               // the cut where it stopped
    std::optional<uint64_t> cutShort;   // the file's bytes ended there, before the cut
};

// Runs a fresh reader over the file from cuts[first] and hands every event
// to `handler` until `decide(j, event)` says stop for an event reaching
// cuts[j] (j > first); the last cut is the end of the file. `progress`
// runs with the offset reached every kProgressStep bytes or so, and at the end.
Run RunFrom(const recording::LiveInput &file, const std::vector<uint64_t> &cuts, size_t first,
            const InspectOptions &options, EventHandler &handler,
            const std::function<AtCut(size_t, const StreamEvent &)> &decide,
            const std::function<void(uint64_t)> &progress) {
    const uint64_t base = cuts[first];
    FileBytes bytes(file, base, cuts[first + 1], cuts.back());
    PacketReader reader(Settings(options));
    size_t cut = first + 1;
    uint64_t reported = base;
    bool finished = false;
    for (;;) {
        while (auto event = reader.next()) {
            const uint64_t at = base + event->offset;
            if (finished && !BeforeCut(*event, at, bytes.CutShort())) {
                continue;
            }
            if (at - reported >= kProgressStep) {
                progress(at);
                reported = at;
            }
            while (cut + 1 < cuts.size() && (at >= cuts[cut] || at + event->size > cuts[cut])) {
                if (decide(cut, StreamEvent{event->kind, event->packet, at, event->size, event->missing}) ==
                    AtCut::stop) {
                    return {cut, std::nullopt};
                }
                ++cut;
            }
            DispatchDiagnosed(handler, &file, at, *event);
        }
        if (finished) {
            break;
        }
        if (!bytes.FeedNext(reader)) {
            reader.finish();
            finished = true;
        }
    }
    progress(bytes.CutShort().value_or(cuts.back()));
    return {cuts.size() - 1, bytes.CutShort()};
}

// The first event of a fresh reader at the file's offset `at`: its size
// when it is a packet that starts there, else 0.
uint64_t PacketAt(const recording::LiveInput &file, uint64_t at, uint64_t end, const InspectOptions &options) {
    FileBytes bytes(file, at, at, end);
    PacketReader reader(Settings(options));
    for (;;) {
        if (const auto event = reader.next()) {
            return event->kind == StreamEvent::Kind::packet && event->offset == 0 ? event->size : 0;
        }
        if (!bytes.FeedNext(reader)) {
            if (bytes.CutShort()) {
                return 0;
            }
            reader.finish();
            const auto event = reader.next();
            return event && event->kind == StreamEvent::Kind::packet && event->offset == 0 ? event->size : 0;
        }
    }
}

// Places to cut the file: near every PieceSize bytes, at a known packet start
// whose successor starts where its length word says (or the file ends).
// Only a hint: where the pieces do not meet as one pass would, they are
// decoded again as one.
std::vector<uint64_t> Cuts(const recording::LiveInput &file, uint64_t size, const InspectOptions &options) {
    const recording::RecordingBytes bytes{
        nullptr, size, [&file](uint64_t at, uint8_t *out, size_t want) { return file.ReadAt(at, out, want); }};
    return recording::FindCuts(bytes, PieceSize(size, options.jobs), options.maxPacket, options.jobs);
}

struct Piece {
    std::unique_ptr<EventHandler> handler;
    uint64_t firstPacket = 0;  // size of the packet a fresh reader finds at the piece's start, 0: none
    uint64_t packetAtEnd = 0;  // size of the packet the piece's reader found at its end, 0: none
    std::optional<uint64_t> cutShort;
};

Outcome Finish(EventHandler &handler, Totals &totals, Outcome outcome) {
    handler.WriteTo(stdout, stderr, &totals);  // the totals so far date its leading damage
    totals.Merge(handler.Counted());
    return handler.Damaged() ? Worse(outcome, Outcome::BadInput) : outcome;
}

}  // namespace

Outcome InspectStream(recording::LiveInput &input, const InputName &name, const InspectOptions &options,
                      Totals &totals, bool &stopped, std::optional<uint64_t> *cutShortAt) {
    const bool wholeFile = input.IsFile() && !options.follow;
    InputProgress progress(name.name, wholeFile ? std::optional<uint64_t>(input.SizeAtOpen()) : std::nullopt);
    PacketReader reader(Settings(options));
    EventHandler handler(options, name.ordinal, name.name, name.tag);
    const recording::LiveInput *file = input.IsFile() ? &input : nullptr;
    std::array<std::vector<uint8_t>, 2> blocks{std::vector<uint8_t>(kBlock), std::vector<uint8_t>(kBlock)};
    unsigned turn = 0;
    std::optional<uint64_t> cutShort;
    for (;;) {
        std::vector<uint8_t> &block = blocks[turn];
        const recording::LiveInput::Result got = input.Read(block.data(), block.size());
        if (got.kind == recording::LiveInput::Kind::failed) {
            handler.WriteTo(stdout, stderr);
            Complain(got.message);
            return Finish(handler, totals, Outcome::Failed);
        }
        if (got.kind == recording::LiveInput::Kind::stopped) {
            stopped = true;
            break;
        }
        if (got.kind == recording::LiveInput::Kind::cut_short) {
            cutShort = input.Offset();
            break;
        }
        if (got.kind != recording::LiveInput::Kind::bytes) {
            break;  // the end, or idle for --idle seconds
        }
        turn ^= 1;
        // The bytes the reader still holds of the other block are copied now.
        if (reader.feed_in_place(block.data(), got.size) != Status::ok) {
            handler.WriteTo(stdout, stderr);
            Complain(name.name + ": out of memory");
            return Finish(handler, totals, Outcome::Failed);
        }
        while (auto event = reader.next()) {
            DispatchDiagnosed(handler, file, event->offset, *event);
        }
        // What has arrived goes out now, but for a file read to its end,
        // whose output is written in batches.
        if (!wholeFile || handler.Pending() >= kOutputBatch) {
            handler.WriteTo(stdout, stderr);
            const recording::WritesHeld held;
            if (!wholeFile && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
                // Output lost: a live input would be read on for nothing, and
                // its end is not the stream's (no truncated end to report).
                return Finish(handler, totals, Outcome::Failed);
            }
        }
        progress.Update(input.Offset());
    }
    reader.finish();
    while (auto event = reader.next()) {
        if (BeforeCut(*event, event->offset, cutShort)) {
            DispatchDiagnosed(handler, file, event->offset, *event);
        }
    }
    if (cutShort) {
        if (cutShortAt != nullptr) {
            *cutShortAt = cutShort;
        }
        handler.WriteTo(stdout, stderr);
        Complain(input.CutShortMessage(*cutShort));
        return Finish(handler, totals, Outcome::Failed);
    }
    return Finish(handler, totals, Outcome::Clean);
}

Outcome InspectFileInPieces(const recording::LiveInput &input, const InputName &name, const InspectOptions &options,
                            Totals &totals, bool &stopped, std::optional<uint64_t> *cutShortAt) {
    const uint64_t size = input.SizeAtOpen();
    InputProgress progress(name.name, size);
    auto makeHandler = [&] { return std::make_unique<EventHandler>(options, name.ordinal, name.name, name.tag); };
    const std::vector<uint64_t> cuts = Cuts(input, size, options);
    const size_t pieces = cuts.size() - 1;
    Outcome outcome = Outcome::Clean;
    auto cutShortEnd = [&](EventHandler &handler, uint64_t at) {
        if (cutShortAt != nullptr) {
            *cutShortAt = at;
        }
        handler.WriteTo(stdout, stderr, &totals);
        Complain(input.CutShortMessage(at));
        return Finish(handler, totals, Outcome::Failed);
    };

    // Threads decode pieces in order of their index, at most `ahead`
    // pieces past the one being written.
    std::vector<Piece> results(pieces);
    auto decode = [&](size_t index) {
        Piece &piece = results[index];
        piece.handler = makeHandler();
        // The piece's reader stops at the first event reaching its end.
        piece.cutShort = RunFrom(input, cuts, index, options, *piece.handler,
                                 [&](size_t, const StreamEvent &event) {
                                     const bool atEnd = event.kind == StreamEvent::Kind::packet &&
                                                        event.offset == cuts[index + 1];
                                     piece.packetAtEnd = atEnd ? event.size : 0;
                                     return AtCut::stop;
                                 },
                                 [](uint64_t) {})
                             .cutShort;
        piece.firstPacket = index == 0 ? 0 : PacketAt(input, cuts[index], size, options);
    };
    const size_t ahead = 2 * size_t{options.jobs} + 2;
    recording::PieceThreads threads(pieces, options.jobs, ahead, recording::PieceThreads::Caller::waits, decode,
                                    [&](size_t index) { results[index].handler.reset(); });
    auto wait = [&](size_t index) -> Piece & {
        threads.Wait(index);
        return results[index];
    };
    for (size_t k = 0; k < pieces;) {
        if (recording::StopSignals::First() != 0) {
            stopped = true;  // the input ends at this piece's start, a packet's
            break;
        }
        Piece &piece = wait(k);
        if (piece.cutShort) {
            outcome = Worse(outcome, cutShortEnd(*piece.handler, *piece.cutShort));
            break;
        }
        // Two pieces meet as one pass when the packet the first found at
        // its end is the one a fresh reader finds there: from that packet
        // on, both readers are in step after the same packet.
        const bool meets = k + 1 == pieces || recording::PiecesMeet(piece.packetAtEnd, wait(k + 1).firstPacket);
        if (meets) {
            outcome = Finish(*piece.handler, totals, outcome);
            threads.Release(k + 1);
            progress.Update(cuts[k + 1]);
            ++k;
            continue;
        }
        // Damage across the cut: decode again from this piece's start, as
        // one pass, up to the first later cut where that pass and a fresh
        // reader agree.
        std::unique_ptr<EventHandler> again = makeHandler();
        const Run run = RunFrom(
            input, cuts, k, options, *again,
            [&](size_t j, const StreamEvent &event) {
                const bool agree = event.kind == StreamEvent::Kind::packet && event.offset == cuts[j] &&
                                   event.size == PacketAt(input, cuts[j], size, options);
                return agree ? AtCut::stop : AtCut::go_on;
            },
            [](uint64_t) {});
        if (run.cutShort) {
            outcome = Worse(outcome, cutShortEnd(*again, *run.cutShort));
            break;
        }
        outcome = Finish(*again, totals, outcome);
        threads.Release(run.stoppedAt);
        progress.Update(cuts[run.stoppedAt]);
        k = run.stoppedAt;
    }
    return outcome;
}

}  // namespace zorvel::inspect
