#include "columns.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <mutex>
#include <new>

#include "copy_decode.h"
#include "huge_pages.h"
#include "piece_cuts.h"
#include "piece_threads.h"
#include "read_at.h"

namespace zorvel::python {
namespace {

ZorvelReader *NewReader(const TableOptions &options) {
    ZorvelReaderOptions settings{};
    settings.structSize = sizeof settings;
    settings.searchInsidePackets = options.searchInsidePackets ? 1 : 0;
    settings.maxPacketSize = options.maxPacketSize;
    ZorvelReader *reader = nullptr;
    if (Zorvel_ReaderCreate(&settings, &reader) != ZORVEL_OK) {
        return nullptr;
    }
    return reader;
}

ZorvelStreamEvent EmptyEvent() {
    ZorvelStreamEvent event{};
    event.structSize = sizeof event;
    return event;
}

// Pieces of at least this much are worth a thread of their own.
constexpr uint64_t kSmallestPiece = uint64_t{1} << 20;

// Row blocks that tables are done with. Fresh memory costs a page fault
// per page on first write, which on several threads is most of a table's
// time; blocks already written take none. At most kIdleBytes wait here.
class IdleBlocks {
public:
    std::unique_ptr<Row[]> Take(size_t rows) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<Row[]> block = std::move(idle_.back());
                idle_.pop_back();
                return block;
            }
        }
        std::unique_ptr<Row[]> block(new Row[rows]);  // left unwritten: every row is written in full
        AdviseHugePages(block.get(), rows * sizeof(Row));
        return block;
    }

    void Give(std::unique_ptr<Row[]> block, size_t rows) {
        std::lock_guard<std::mutex> hold(mutex_);
        if ((idle_.size() + 1) * rows * sizeof(Row) <= kIdleBytes) {
            idle_.push_back(std::move(block));
        }
    }

private:
    static constexpr size_t kIdleBytes = size_t{64} << 20;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Row[]>> idle_;
};

IdleBlocks &Idle() {
    static IdleBlocks idle;
    return idle;
}

}  // namespace

Columns::~Columns() {
    for (Block &block : blocks_) {
        Idle().Give(std::move(block.rows), kBlockRows);
    }
}

Row &Columns::NewRow() {
    if (blocks_.empty() || blocks_.back().count == kBlockRows) {
        blocks_.push_back(Block{Idle().Take(kBlockRows), 0});
    }
    ++rows_;
    Block &block = blocks_.back();
    return block.rows[block.count++];
}

void Columns::NoteCode(const uint8_t (&code)[4]) {
    const uint32_t packed = uint32_t{code[0]} << 24 | uint32_t{code[1]} << 16 | uint32_t{code[2]} << 8 | code[3];
    if (anyCode_ && packed == lastCode_) {
        return;
    }
    anyCode_ = true;
    lastCode_ = packed;
    if (codesOverflow_ || std::find(codes_.begin(), codes_.end(), packed) != codes_.end()) {
        return;
    }
    if (codes_.size() == kMostCodes) {
        codesOverflow_ = true;
        return;
    }
    codes_.push_back(packed);
}

void Columns::MarkDamaged(int64_t at, uint64_t covered, uint64_t claimed) {
    // A damaged event follows its packet, if any, closely: look from the end.
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        for (Row *row = block->rows.get() + block->count; row-- != block->rows.get();) {
            if (row->offset == at && (row->kind == RowKind::packet || row->kind == RowKind::malformed)) {
                row->damaged = true;
                row->kind = RowKind::damaged;
                row->size = static_cast<int64_t>(covered);
                row->missing = static_cast<int64_t>(claimed);
                return;
            }
            if (row->offset < at) {
                block = blocks_.rend() - 1;  // ends both loops
                break;
            }
        }
    }
    // A claim never handed out (decided before its end, or the input ended
    // inside it): its bytes are a row too.
    Row &row = NewRow();
    row = Row{};
    row.offset = at;
    row.size = static_cast<int64_t>(covered);
    row.timeMs = kNoTime;
    row.damaged = true;
    row.kind = RowKind::damaged;
    row.missing = static_cast<int64_t>(claimed);
    NoteCode(row.code);
}

void Columns::AddDamage(const ZorvelStreamEvent &event, uint64_t shift) {
    const int64_t at = static_cast<int64_t>(event.offset + shift);
    if (event.kind == ZORVEL_EVENT_TRUNCATED) {
        // The end of a packet handed out from its leading bytes (above the
        // largest packet kept whole): the bytes it held are the truncated
        // end's, counted there once, as the inspector's summary does.
        Row *last = LastRow();
        if (last != nullptr && last->offset == at && last->isPrefix &&
            (last->kind == RowKind::packet || last->kind == RowKind::malformed)) {
            last->size = 0;
        }
    }
    Row &row = NewRow();
    row = Row{};
    row.offset = at;
    row.size = static_cast<int64_t>(event.size);
    row.timeMs = kNoTime;
    if (event.kind == ZORVEL_EVENT_SKIPPED) {
        row.kind = RowKind::skipped;
        row.reason = event.reason;
    } else {
        row.kind = RowKind::truncated;
        row.missing = static_cast<int64_t>(event.missing);
    }
    NoteCode(row.code);
}

void Columns::AddPacket(const ZorvelStreamEvent &event, uint64_t shift, const TableOptions &options) {
    std::array<uint8_t, recording::kReadLimit> copy;
    PacketInfoV3 record;
    int32_t why = ZORVEL_REASON_NONE;
    const size_t held = static_cast<size_t>(event.packetBytes);
    const int32_t status = recording::DecodeForReading(options.rule, event.packet, held, copy.data(), record, why);
    Row &row = NewRow();
    row.offset = static_cast<int64_t>(event.offset + shift);
    row.size = static_cast<int64_t>(event.size);
    for (size_t i = 0; i < 4; ++i) {
        row.code[i] = 4 + i < held ? event.packet[4 + i] : 0;
    }
    NoteCode(row.code);
    row.isPrefix = event.isPrefix != 0;
    row.damaged = false;
    row.reason = why;
    row.missing = 0;
    row.kind = status == ZORVEL_OK ? RowKind::packet : RowKind::malformed;
    if (status != ZORVEL_OK) {
        row.codecType = 0;
        row.mediaClass = ZORVEL_MEDIA_UNKNOWN;
        row.timeMs = kNoTime;
        row.headerLength = row.payloadLength = row.digitalOutput = 0;
        row.motionAlert = row.polygonAlert = row.temperatureAlert = false;
        return;
    }
    const uint32_t media = Zorvel_MediaClass(record.base.codecType);
    row.codecType = record.base.codecType;
    row.mediaClass = static_cast<uint8_t>(media);
    row.timeMs = int64_t{record.utcTimestamp} * 1000 + record.base.milliseconds;
    row.headerLength = record.base.headerLength;
    row.payloadLength = record.base.payloadLength;
    row.digitalOutput = recording::DigitalOutput(record, media);
    row.motionAlert = recording::WindowAlert(record, media);
    bool polygon = false;
    if (media == ZORVEL_MEDIA_VIDEO && record.base.headerLength > 20) {
        std::array<PolygonMotionEntry, 255> entries;
        polygon = recording::PolygonAlert(entries.data(), recording::DecodePolygons(record, media, entries));
    }
    row.polygonAlert = polygon;
    row.temperatureAlert = record.temperatureAlert != 0;
}

ColumnBuilder::ColumnBuilder(const TableOptions &options) : options_(options), reader_(NewReader(options)) {}

ColumnBuilder::~ColumnBuilder() { Zorvel_ReaderDestroy(reader_); }

void ColumnBuilder::Drain() {
    ZorvelStreamEvent event = EmptyEvent();
    while (Zorvel_ReaderNext(reader_, &event) == 1) {
        if (event.kind == ZORVEL_EVENT_PACKET) {
            columns_.AddPacket(event, 0, options_);
        } else if (event.kind == ZORVEL_EVENT_DAMAGED) {
            columns_.MarkDamaged(static_cast<int64_t>(event.offset), event.size, event.claimed);
        } else {
            columns_.AddDamage(event, 0);
        }
    }
}

// False, too, when no memory for rows could be had: the rows are then
// incomplete, and the caller gives up.
bool ColumnBuilder::Feed(const uint8_t *bytes, size_t count) {
    if (Zorvel_ReaderFeed(reader_, bytes, count) != ZORVEL_OK) {
        return false;
    }
    try {
        Drain();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool ColumnBuilder::Finish() {
    if (Zorvel_ReaderFinish(reader_) != ZORVEL_OK) {
        return false;
    }
    try {
        Drain();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

namespace {

// The reader's events of one piece, turned into rows until the first event
// at or past the piece's end.
class PieceRows {
public:
    PieceRows(uint64_t start, uint64_t end, uint64_t size, const TableOptions &options, Columns &out,
              PieceEnd &meeting)
        : start_(start), end_(end), size_(size), options_(options), out_(out), meeting_(meeting) {
        meeting_ = PieceEnd{};
    }

    // Takes the events ready; true once an event at or past the end came.
    bool Drain(ZorvelReader *reader) {
        while (Zorvel_ReaderNext(reader, &event_) == 1) {
            const uint64_t at = start_ + event_.offset;
            if (first_) {
                first_ = false;
                meeting_.packetAtStart = event_.kind == ZORVEL_EVENT_PACKET && event_.offset == 0 ? event_.size : 0;
            }
            if (event_.kind == ZORVEL_EVENT_DAMAGED) {
                if (at < end_) {
                    out_.MarkDamaged(static_cast<int64_t>(at), event_.size, event_.claimed);
                }
                continue;
            }
            if (at >= end_) {
                meeting_.packetAtEnd = event_.kind == ZORVEL_EVENT_PACKET && at == end_ ? event_.size : 0;
                return true;
            }
            if (at + event_.size > end_ && end_ < size_) {
                meeting_.covered = false;
            }
            if (event_.kind == ZORVEL_EVENT_PACKET) {
                out_.AddPacket(event_, start_, options_);
            } else {
                out_.AddDamage(event_, start_);
            }
        }
        return false;
    }

private:
    uint64_t start_, end_, size_;
    const TableOptions &options_;
    Columns &out_;
    PieceEnd &meeting_;
    ZorvelStreamEvent event_ = EmptyEvent();
    bool first_ = true;
};

// Two chunk buffers for a piece read from its file: one is read into while
// the reader may still point into the other. Kept for the next pieces and
// tables, so that they are memory already written (no page faults) and,
// reused piece after piece, stay in the cache: two of 256 KiB fit a core's
// own cache (1 MiB chunks measured some 10% slower from a file).
constexpr size_t kChunk = size_t{1} << 18;

class IdleChunks {
public:
    std::unique_ptr<uint8_t[]> Take() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<uint8_t[]> chunks = std::move(idle_.back());
                idle_.pop_back();
                return chunks;
            }
        }
        return std::unique_ptr<uint8_t[]>(new uint8_t[2 * kChunk]);
    }
    void Give(std::unique_ptr<uint8_t[]> chunks) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (idle_.size() < kKept) {
            idle_.push_back(std::move(chunks));
        }
    }

private:
    static constexpr size_t kKept = 16;  // a table's threads, and some
    std::mutex mutex_;
    std::vector<std::unique_ptr<uint8_t[]>> idle_;
};

IdleChunks &Chunks() {
    static IdleChunks *chunks = new IdleChunks;  // never destroyed: threads may outlive static destructors
    return *chunks;
}

}  // namespace

namespace {

bool DecodePieceRows(const Recording &recording, uint64_t start, uint64_t end, const TableOptions &options,
                     Columns &out, PieceEnd &meeting) {
    ZorvelReader *reader = NewReader(options);
    if (reader == nullptr) {
        return false;
    }
    // Destroyed on every way out, a row block that could not be had included.
    std::unique_ptr<ZorvelReader, void (*)(ZorvelReader *)> owned(reader, Zorvel_ReaderDestroy);
    PieceRows rows(start, end, recording.size, options, out, meeting);
    bool ok = true, stopped = false;
    // The recording from `from` on at once, in place: the reader copies
    // nothing of it and reads only as far as the events ask. Never written:
    // a parse that may write gets a copy (DecodeForReading). Then the end.
    auto feedRestAndFinish = [&](uint64_t from) {
        if (ok && !stopped && from < recording.size && recording.data != nullptr) {
            ok = Zorvel_ReaderFeedInPlace(reader, const_cast<uint8_t *>(recording.data + from),
                                          static_cast<size_t>(recording.size - from)) == ZORVEL_OK;
            stopped = ok && rows.Drain(reader);
        }
        if (ok && !stopped && !meeting.cutShort && meeting.readError == 0) {
            ok = Zorvel_ReaderFinish(reader) == ZORVEL_OK;
            if (ok) {
                rows.Drain(reader);
            }
        }
    };
    if (recording.data == nullptr) {
        uint64_t at = start;
        std::unique_ptr<uint8_t[]> chunks = Chunks().Take();
        for (unsigned which = 0; ok && !stopped && at < recording.size; which ^= 1) {
            uint8_t *chunk = chunks.get() + which * kChunk;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, recording.size - at));
            int error = 0;
            const size_t got = recording::ReadAt(recording.file, at, chunk, want, &error);
            if (error != 0) {
                meeting.readError = error;
                break;
            }
            ok = got == 0 || Zorvel_ReaderFeedInPlace(reader, chunk, static_cast<size_t>(got)) == ZORVEL_OK;
            at += static_cast<uint64_t>(got);
            stopped = ok && rows.Drain(reader);
            if (static_cast<size_t>(got) < want && !stopped) {
                meeting.cutShort = true;  // the file was cut shorter since it was opened
                meeting.cutAt = at;
                break;
            }
        }
        feedRestAndFinish(recording.size);
        // The reader points into the chunks until it is gone.
        Zorvel_ReaderDestroy(owned.release());
        Chunks().Give(std::move(chunks));
        return ok;
    }
    feedRestAndFinish(start);
    return ok;
}

}  // namespace

bool DecodePiece(const Recording &recording, uint64_t start, uint64_t end, const TableOptions &options,
                 Columns &out, PieceEnd &meeting) {
    try {
        return DecodePieceRows(recording, start, end, options, out, meeting);
    } catch (const std::bad_alloc &) {
        return false;  // the caller's MemoryError
    }
}

namespace {

// The recording as the cut search reads it: in memory, or a file read at an
// offset.
recording::RecordingBytes BytesOf(const Recording &recording) {
    recording::RecordingBytes bytes{recording.data, recording.size, {}};
    if (recording.data == nullptr) {
        bytes.read = [file = recording.file](uint64_t at, uint8_t *out, size_t count) {
            return recording::ReadAt(file, at, out, count);
        };
    }
    return bytes;
}

}  // namespace

std::vector<uint64_t> FindCuts(const Recording &recording, uint64_t piece, uint64_t maxPacketSize) {
    return recording::FindCuts(BytesOf(recording), piece, maxPacketSize, 1);
}

bool DecodeAll(const Recording &recording, const TableOptions &options, unsigned threads,
               std::vector<Columns> &out, PieceEnd &ended) {
    const uint64_t size = recording.size;
    threads = std::max(1u, threads);
    const uint64_t piece = std::max(kSmallestPiece, size / (uint64_t{4} * threads));
    // The cuts, looked for on the threads too (a search walks up to half a
    // piece a byte at a time).
    const std::vector<uint64_t> cuts = threads > 1 && size > 2 * kSmallestPiece
                                           ? recording::FindCuts(BytesOf(recording), piece, options.maxPacketSize,
                                                                 threads)
                                           : std::vector<uint64_t>{0, size};
    const size_t pieces = cuts.size() - 1;
    std::vector<Columns> parts(pieces);
    std::vector<PieceEnd> meetings(pieces);
    std::vector<char> done(pieces, 0);
    bool ok = true;
    {
        // Every piece's rows are the table's: no bound on pieces ahead.
        recording::PieceThreads decoding(pieces, threads, pieces, recording::PieceThreads::Caller::decodes,
                                         [&](size_t i) {
                                             done[i] = DecodePiece(recording, cuts[i], cuts[i + 1], options,
                                                                   parts[i], meetings[i]);
                                         });
        for (size_t i = 0; i < pieces; ++i) {
            decoding.Wait(i);
        }
    }
    for (size_t i = 0; i < pieces; ++i) {
        ok = ok && done[i];
    }
    // Two pieces meet as one pass would when the packet where one stops is
    // the packet the next starts with (piece_cuts.h); elsewhere (damage
    // across a cut) the stretch is decoded again as one pass.
    // A file cut shorter, or a read that failed: the first piece in order
    // that met it says where.
    for (size_t i = 0; ok && i < pieces; ++i) {
        if (meetings[i].cutShort || meetings[i].readError != 0) {
            ended = meetings[i];
            return true;
        }
    }
    for (size_t i = 0; ok && i < pieces;) {
        size_t last = i;
        auto meets = [&](size_t k) {
            return k + 1 >= pieces || (meetings[k].covered && recording::PiecesMeet(meetings[k].packetAtEnd,
                                                                                    meetings[k + 1].packetAtStart));
        };
        if (meets(i)) {
            out.push_back(std::move(parts[i]));
            ++i;
            continue;
        }
        for (;;) {
            ++last;
            Columns again;
            PieceEnd meeting;
            ok = DecodePiece(recording, cuts[i], cuts[last + 1], options, again, meeting);
            if (meeting.cutShort || meeting.readError != 0) {
                ended = meeting;
                return ok;
            }
            const bool joined =
                last + 1 >= pieces ||
                (meeting.covered && recording::PiecesMeet(meeting.packetAtEnd, meetings[last + 1].packetAtStart));
            if (!ok || joined) {
                out.push_back(std::move(again));
                break;
            }
        }
        i = last + 1;
    }
    return ok;
}

}  // namespace zorvel::python
