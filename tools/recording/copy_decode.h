// One packet decoded by the library from a private copy of its leading
// bytes (or where it lies, when the parse writes nothing), diagnosed when it
// is malformed, and the alert facts of a decoded packet: the inspector, the
// exporter, the report and the Python extension decode packets with these.
// Plain C++20 and the library only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <zorvel.h>
#include <zorvel.hpp>

namespace zorvel::recording {

// Every call reads at most a packet's first ZORVEL_PACKET_READ_LIMIT bytes.
inline constexpr size_t kReadLimit = ZORVEL_PACKET_READ_LIMIT;

// The extended parse of `rule` on a record whose base.data and structSize
// are set. ZoneRule::now and ZoneRule::packet write header bytes 11 and 12:
// every caller hands the parse a copy, never the bytes it was given.
inline int32_t ParseByRule(ZoneRule rule, PacketInfoV3 &record) {
    switch (rule) {
        case ZoneRule::packet_date: return Zorvel_ParseV3_AtPacketDate(&record);
        case ZoneRule::packet: return Zorvel_ParseV3_NoCheckTimeZoneCorrect(&record);
        case ZoneRule::now:
        default: return Zorvel_ParseV3(&record);
    }
}

inline uint32_t BigEndian32(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// The bytes a decode takes of a packet of `size` (4 + L) bytes of which
// `held` are at hand: all any call reads, or what is held when it is less.
inline size_t DecodedBytes(size_t held, uint64_t size) {
    return static_cast<size_t>(std::min<uint64_t>({uint64_t{held}, size, uint64_t{kReadLimit}}));
}

// memcpy and memset through the C runtime's routines. Inlined where the
// compiler can bound the size they become string instructions whose start-up
// costs more than a packet header's decode; kept out of line they are calls
// to the runtime's vector routines.
#if __has_cpp_attribute(gnu::noipa)
#define ZORVEL_RECORDING_OUT_OF_LINE [[gnu::noipa]]  // no copy specialised for a known size either
#else
#define ZORVEL_RECORDING_OUT_OF_LINE [[gnu::noinline]]
#endif
ZORVEL_RECORDING_OUT_OF_LINE inline void CopyBytes(uint8_t *to, const uint8_t *from, size_t count) {
    std::memcpy(to, from, count);
}
ZORVEL_RECORDING_OUT_OF_LINE inline void ZeroBytes(void *to, size_t count) { std::memset(to, 0, count); }

// Parses the record made ready for `data` when `complete` (it holds the
// whole packet or its first kReadLimit bytes). Returns ZORVEL_OK, or
// ZORVEL_ERROR with `reason` the library's diagnosis of the original bytes.
inline int32_t ParseDiagnosed(ZoneRule rule, PacketInfoV3 &record, uint8_t *data, bool complete,
                              const uint8_t *bytes, size_t held, int32_t &reason) {
    record.structSize = ZORVEL_PACKETINFOV3_SIZE;
    record.vuExt.motionWindows = &record.base.motion;
    record.base.data = data;
    const int32_t status = complete ? ParseByRule(rule, record) : ZORVEL_ERROR;
    reason = status == ZORVEL_OK ? ZORVEL_REASON_NONE : Zorvel_DiagnosePacket(bytes, held);
    if (status != ZORVEL_OK && reason == ZORVEL_REASON_NONE) {
        reason = ZORVEL_REASON_SHORT_BUFFER;  // a packet cut below the header
    }
    return status;
}

// Copies the leading bytes of the packet into `copy` (room for kReadLimit)
// and decodes them by `rule`; the packet's own bytes are never written.
// Returns ZORVEL_OK, or ZORVEL_ERROR with `reason` the library's diagnosis
// of the original bytes.
inline int32_t DecodeCopy(ZoneRule rule, const uint8_t *bytes, size_t held, uint8_t *copy,
                          PacketInfoV3 &record, int32_t &reason) {
    const uint64_t size = held >= 4 ? uint64_t{4} + BigEndian32(bytes) : 0;
    const size_t copied = DecodedBytes(held, size);
    CopyBytes(copy, bytes, copied);
    ZeroBytes(&record, sizeof record);
    return ParseDiagnosed(rule, record, copy, held >= 20 && copied == std::min<uint64_t>(size, kReadLimit), bytes,
                          held, reason);
}

// Whether a decode by `rule` leaves the packet's bytes as they are, so that
// it may parse them where they lie, read-only memory included: the
// packet-date parse writes only the sample rate of AMR audio with a rate
// block ("SAMR", "GAMR").
inline bool DecodesWithoutWriting(ZoneRule rule, const uint8_t *bytes, size_t held) {
    const bool amr = held >= 8 && (std::memcmp(bytes + 4, "SAMR", 4) == 0 || std::memcmp(bytes + 4, "GAMR", 4) == 0);
    return rule == ZoneRule::packet_date && !amr && held >= 20;
}

// As DecodeCopy, for a packet that DecodesWithoutWriting: parsed where it
// lies, so the record points into `bytes`.
inline int32_t DecodeInPlace(ZoneRule rule, const uint8_t *bytes, size_t held, PacketInfoV3 &record,
                             int32_t &reason) {
    const uint64_t size = uint64_t{4} + BigEndian32(bytes);
    // The parse zeroes the extended part of a full record itself, before it
    // reads the packet; the base part it leaves as it finds it.
    ZeroBytes(&record, ZORVEL_PACKETINFOV3_EXTENDED_OFFSET);
    // Not written: see DecodesWithoutWriting.
    return ParseDiagnosed(rule, record, const_cast<uint8_t *>(bytes),
                          DecodedBytes(held, size) == std::min<uint64_t>(size, kReadLimit), bytes, held, reason);
}

// DecodeInPlace where the rule allows it, else DecodeCopy into `scratch`
// (room for kReadLimit); the record may point into either.
inline int32_t DecodeForReading(ZoneRule rule, const uint8_t *bytes, size_t held, uint8_t *scratch,
                                PacketInfoV3 &record, int32_t &reason) {
    if (DecodesWithoutWriting(rule, bytes, held)) {
        return DecodeInPlace(rule, bytes, held, record, reason);
    }
    return DecodeCopy(rule, bytes, held, scratch, record, reason);
}

// Whether an enabled motion window of a decoded video packet is in alert.
inline bool WindowAlert(const PacketInfoV3 &record, uint32_t mediaClass) {
    if (mediaClass != ZORVEL_MEDIA_VIDEO) {
        return false;  // an audio packet's window bytes hold its extra value
    }
    const MotionWindowInfo &motion = record.base.motion;
    for (int k = 0; k < 3; ++k) {
        if (motion.windowEnabled[k] && motion.windowAlert[k]) {
            return true;
        }
    }
    return false;
}

// Decodes the polygons of a decoded video packet into `entries`; returns
// their count. The record's polygon pointer is left null: the entries are
// the caller's.
inline uint32_t DecodePolygons(PacketInfoV3 &record, uint32_t mediaClass,
                               std::array<PolygonMotionEntry, 255> &entries) {
    uint32_t count = 0;
    if (mediaClass != ZORVEL_MEDIA_VIDEO ||
        Zorvel_GetPolygonMotionNumber(record.base.data, record.base.headerLength, &count) != ZORVEL_OK ||
        count == 0 || Zorvel_ParsePolygonMotionEx(&record, entries.data()) != ZORVEL_OK) {
        return 0;
    }
    count = std::min<uint32_t>(count, record.polygonCount);
    record.polygons = nullptr;
    return count;
}

// Whether any of `count` decoded polygons is in alert.
inline bool PolygonAlert(const PolygonMotionEntry *entries, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].alert) {
            return true;
        }
    }
    return false;
}

// The digital-output mask of a video packet's tag-18 element, 0 without one.
inline uint32_t DigitalOutput(const PacketInfoV3 &record, uint32_t mediaClass) {
    uint32_t mask = 0;
    if (mediaClass == ZORVEL_MEDIA_VIDEO && record.tlvData != nullptr && record.tlvLength > 0) {
        (void)Zorvel_ParseDO(record.tlvData, record.tlvLength, &mask);
    }
    return mask;
}

}  // namespace zorvel::recording
