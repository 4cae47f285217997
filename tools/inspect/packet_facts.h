// What --summary and --timeline take from each packet, and from each stretch
// of input that held no packet. Plain values only, so that a chunk decoded on
// one thread hands its facts (or its accumulators) to another without a copy
// of the packet.
//
// Who fills what:
//   - the inspector's event handler (event_handler.cpp, per input and per
//     --jobs chunk) fills all of it from its decode of each packet: offset,
//     size, the time by the rule it applied, the reason from
//     Zorvel_DiagnosePacket (ZORVEL_REASON_NONE when the extended parse
//     succeeded), and class, codec, frame and alerts from the same decode
//     that its packet lines print;
//   - PacketFactsOf below does the same from an extended record alone, with
//     the record's UTC time (the totals' tests and benchmarks use it);
//   - SkippedRange and TruncatedEnd come straight from the reader's events.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zorvel.h>

namespace zorvel::inspect {

struct PacketFacts {
    uint64_t offset = 0;  // of the length word, within its input
    uint64_t size = 0;    // 4 + L, or the bytes it really covered when a later packet or
                          // the end of the input contradicted its length word

    // Decoded fields; meaningful only when reason is 0 (ZORVEL_REASON_NONE).
    int32_t reason = 0;          // the library's diagnosis; not 0: malformed
    uint32_t mediaClass = 0;     // ZORVEL_MEDIA_VIDEO, _AUDIO or _METADATA
    uint32_t codecType = 0;      // a CodecType value
    uint8_t code[4] = {};        // header bytes 4..7 as they stand

    bool timeKnown = false;      // utc and milliseconds hold the packet's time
    uint32_t utc = 0;            // seconds since the epoch
    uint32_t milliseconds = 0;   // header bytes 17..18, 0 to 999 in a sound packet

    bool videoFrame = false;         // a video packet: one frame
    bool windowAlert = false;        // a present motion window has its alert bit
    bool polygonAlert = false;       // a polygon of the tag-20 element has its alert bit
    bool temperatureAlert = false;   // tag-1 alert bit
    bool digitalOutputs = false;     // a tag-18 digital-output mask other than 0
};

// Bytes passed over while resynchronising.
struct SkippedRange {
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t reason = 0;  // ZORVEL_REASON_* of the bytes at offset, 0 when none is known
};

// A claim that a later packet contradicted: of a packet handed out before,
// or of none (decided before its end, or the input ended inside it).
struct DamagedPacket {
    uint64_t offset = 0;   // of its length word
    uint64_t covered = 0;  // bytes it really covered, up to the packet that contradicted it
    uint64_t claimed = 0;  // 4 + L as its length word claimed
};

// The input ended inside a packet.
struct TruncatedEnd {
    uint64_t offset = 0;   // of the packet's length word
    uint64_t present = 0;  // bytes of it the input held
    uint64_t missing = 0;  // bytes it still lacked
};

// Fills the class, codec, frame and alert fields from a packet whose extended
// parse succeeded (record filled from packet). Reads only the packet's header
// bytes (at most headerLength of them) and allocates nothing. Leaves offset,
// size, time and reason to the caller.
void FillDecodedFacts(PacketFacts &facts, const uint8_t *packet, const PacketInfoV3 &record);

// All of a packet's facts after its extended parse gave `status` on the first
// `available` bytes at `packet` (record filled from them): the diagnosis for a
// failed parse, FillDecodedFacts and the record's UTC time for a sound one. A
// loop with a time rule of its own overwrites utc afterwards.
PacketFacts PacketFactsOf(uint64_t offset, uint64_t size, const uint8_t *packet, size_t available,
                          int32_t status, const PacketInfoV3 &record);

}  // namespace zorvel::inspect
