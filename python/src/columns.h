// The columns of a recording, one row per framed packet (decoded or
// malformed), built without Python so that they can be built without the
// GIL and on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <zorvel.h>

#include "zone_rule.h"

namespace zorvel::python {

struct TableOptions {
    uint64_t maxPacketSize = uint64_t{64} << 20;
    bool searchInsidePackets = true;
    ZoneRule rule = ZoneRule::packet_date;
    // For dataframe(): codec, media_class and kind as codes, time in
    // nanoseconds, which pandas takes as they are.
    bool coded = false;
};

// Not a time: a row whose packet did not decode (NumPy's NaT).
inline constexpr int64_t kNoTime = INT64_MIN;

// What a row stands for: every byte of a stream lies in one row's bytes.
enum class RowKind : uint8_t { packet, malformed, damaged, truncated, skipped };

// One row of the columns.
struct Row {
    int64_t offset, size;
    int64_t timeMs;  // UTC milliseconds since 1970, or kNoTime
    uint32_t codecType, headerLength, payloadLength, digitalOutput;
    int32_t reason;
    uint8_t code[4];     // the code bytes as they stand (0 where not held)
    uint8_t mediaClass;  // ZORVEL_MEDIA_*
    bool motionAlert, polygonAlert, temperatureAlert, isPrefix, damaged;
    RowKind kind;
    int64_t missing;  // truncated: the bytes the packet still lacked; damaged: 4 + L as claimed; else 0
};

// Rows in blocks that never move once written: no copy as they grow, and
// one pass turns them into columns. Each thread fills its own Columns, side
// by side in one vector: a cache line of its own each keeps their counters
// from bouncing between cores on every row.
class alignas(64) Columns {
public:
    Columns() = default;
    Columns(Columns &&) = default;
    Columns &operator=(Columns &&) = default;
    ~Columns();  // gives the blocks back for the next table to reuse
    size_t Rows() const { return rows_; }
    // The distinct codes of the rows (packed: the first byte highest), when
    // there are at most kMostCodes; else `codesOverflow`.
    static constexpr size_t kMostCodes = 64;
    const std::vector<uint32_t> &Codes() const { return codes_; }
    bool CodesOverflow() const { return codesOverflow_; }
    // Adds the row of one packet event; `shift` is added to its offset.
    void AddPacket(const ZorvelStreamEvent &event, uint64_t shift, const TableOptions &options);
    // Marks the row of the packet at `at` as damaged and shrinks its size to
    // the bytes it really covered; rows are in stream order. A claim never
    // handed out as a packet (decided before its end, or the input ended
    // inside it) gets a row of its own.
    void MarkDamaged(int64_t at, uint64_t covered, uint64_t claimed);
    // A row for skipped bytes or a truncated end; `shift` is added to its offset.
    void AddDamage(const ZorvelStreamEvent &event, uint64_t shift);
    template <typename Visit>
    void ForEach(Visit &&visit) const {
        for (const Block &block : blocks_) {
            for (size_t i = 0; i < block.count; ++i) {
                visit(block.rows[i]);
            }
        }
    }

private:
    Row &NewRow();
    Row *LastRow() { return blocks_.empty() ? nullptr : &blocks_.back().rows[blocks_.back().count - 1]; }
    void NoteCode(const uint8_t (&code)[4]);
    static constexpr size_t kBlockRows = size_t{1} << 14;
    // Rows are left uninitialised until written: each is written once, in
    // full, by AddPacket.
    struct Block {
        std::unique_ptr<Row[]> rows;
        size_t count = 0;
    };
    std::vector<Block> blocks_;
    size_t rows_ = 0;
    std::vector<uint32_t> codes_;
    uint32_t lastCode_ = 0;
    bool anyCode_ = false;
    bool codesOverflow_ = false;
};

// Rows of a stream fed in chunks.
class ColumnBuilder {
public:
    explicit ColumnBuilder(const TableOptions &options);
    ~ColumnBuilder();
    ColumnBuilder(const ColumnBuilder &) = delete;
    ColumnBuilder &operator=(const ColumnBuilder &) = delete;

    bool Valid() const { return reader_ != nullptr; }
    // False when the library refuses (out of memory).
    bool Feed(const uint8_t *bytes, size_t count);
    bool Finish();
    Columns &Result() { return columns_; }

private:
    void Drain();
    TableOptions options_;
    ZorvelReader *reader_ = nullptr;
    Columns columns_;
};

// Where a piece [start, end) of a recording in memory meets the next one.
struct PieceEnd {
    uint64_t packetAtEnd = 0;    // size of the packet the reader found at `end`, 0: none
    uint64_t packetAtStart = 0;  // size of the packet a fresh reader finds at `start`, 0: none
    bool covered = true;         // no row of the piece reaches past `end`
    bool cutShort = false;       // the file's bytes ended at `cutAt`, before the size it had
    uint64_t cutAt = 0;
    int readError = 0;           // errno of a read that failed
};

// A recording of `size` bytes: at `data` in memory, or (data null) a
// regular file read through the descriptor `file` in chunks into buffers
// that stay in the cache. A file is never mapped: one cut shorter while it
// is read is then a short read (PieceEnd::cutShort), not SIGBUS.
struct Recording {
    const uint8_t *data;
    uint64_t size;
    int file = -1;
};

// Rows of the packets of the recording from `start` on that start before
// `end` (all of them when end is the size); reading goes on past `end` until
// the next event. False when the library or the memory for rows fails.
bool DecodePiece(const Recording &recording, uint64_t start, uint64_t end, const TableOptions &options,
                 Columns &out, PieceEnd &meeting);

// Places to cut a recording: 0, then near every `piece` bytes a known packet
// start whose successor starts where its length word says, then the size.
std::vector<uint64_t> FindCuts(const Recording &recording, uint64_t piece, uint64_t maxPacketSize);

// The rows of a whole recording in memory, decoded in pieces on up to
// `threads` threads: the parts, in order, hold the rows of one pass.
// `ended`: set to the first piece's end that says the file was cut short
// or a read failed (the rows are then incomplete).
bool DecodeAll(const Recording &recording, const TableOptions &options, unsigned threads,
               std::vector<Columns> &parts, PieceEnd &ended);

}  // namespace zorvel::python
