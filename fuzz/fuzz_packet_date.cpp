// Zorvel_ParseV3_AtPacketDate against Zorvel_ParseV3 and Zorvel_Parse of
// the same bytes, and its time fields against the C runtime's localtime_r
// of the zone chosen: the same status and record but for the time fields,
// the packet written only where Zorvel_Parse writes it, a settled zone of
// the packet taken as Zorvel_ParseV3 takes it, any other packet read in the
// host zone at its own time, utcTimestamp = timestamp - utcOffset + dstBias.
//
// The answer must not depend on what the thread asked before: packets are
// read again with the thread's cache emptied, at once and after other dates.
//
// Input: byte 0 the zone (TZ, one of kZones, changed between inputs so the
// per-thread cache is emptied as often as it is used); then the packet,
// whose length word is overwritten with the size that is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "harness.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

// Each zone in two spellings the runtime reads alike. From 6 on, zones
// whose standard offset changed as a summer time ended (Istanbul 2016,
// Whitehorse 2020, Damascus 2022) or began (Knox 2006, Buenos Aires 1999).
struct Zone {
    const char *spelling;
    const char *other;
};
constexpr Zone kZones[] = {
    {"America/New_York", ":America/New_York"},
    {"Australia/Lord_Howe", ":Australia/Lord_Howe"},
    {"Asia/Kolkata", ":Asia/Kolkata"},
    {"Europe/London", ":Europe/London"},
    {"UTC0", "UTC+0"},
    {"EST5EDT,M3.2.0,M11.1.0", "EST+5EDT,M3.2.0/2,M11.1.0/2"},
    {"Europe/Istanbul", ":Europe/Istanbul"},
    {"America/Whitehorse", ":America/Whitehorse"},
    {"Asia/Damascus", ":Asia/Damascus"},
    {"America/Indiana/Knox", ":America/Indiana/Knox"},
    {"America/Argentina/Buenos_Aires", ":America/Argentina/Buenos_Aires"},
};

uint32_t BigEndian32(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool LocalOffsetAt(int64_t utc, int32_t &offset, bool &daylight) {
    const time_t when = static_cast<time_t>(utc);
    struct tm broken;
    if (localtime_r(&when, &broken) == nullptr) {
        return false;
    }
    offset = static_cast<int32_t>(broken.tm_gmtoff);
    daylight = broken.tm_isdst > 0;
    return true;
}

// A record of 264 bytes, every byte `fill` but data and structSize.
PacketInfoV3 Prepared(uint8_t *packet, uint8_t fill) {
    PacketInfoV3 record;
    std::memset(&record, fill, sizeof record);
    record.base.data = packet;
    record.structSize = sizeof record;
    return record;
}

// The fields both calls fill alike, with pointers made relative.
PacketInfoV3 Comparable(PacketInfoV3 record, const uint8_t *packet, const PacketInfoV3 *at) {
    record.timeZoneFromPacket = 0;
    record.dstBias = 0;
    record.utcOffset = 0;
    record.utcTimestamp = 0;
    record.base.timestamp = 0;
    record.base.data = nullptr;
    record.tlvData = record.tlvData ? reinterpret_cast<uint8_t *>(record.tlvData - packet + 1) : nullptr;
    FUZZ_CHECK(record.vuExt.motionWindows == &at->base.motion);
    record.vuExt.motionWindows = nullptr;
    return record;
}

void CheckHostTime(const PacketInfoV3 &r, bool utc, uint32_t stamp) {
    const int32_t local = r.utcOffset - r.dstBias;
    int32_t offset = 0;
    bool daylight = false;
    if (utc) {
        if (LocalOffsetAt(stamp, offset, daylight)) {
            FUZZ_CHECK(local == offset);
            FUZZ_CHECK((r.dstBias != 0) == daylight);
        }
        return;
    }
    // The wall-clock time read with `local`: that offset is in force at the
    // instant found, or (a skipped hour) just before it; no larger offset
    // in force two hours either way gives an earlier instant showing the
    // same wall-clock time (the first pass of a repeated hour is taken).
    const int64_t found = int64_t{stamp} - local;
    int32_t here = 0, before = 0, after = 0;
    if (!LocalOffsetAt(found, here, daylight) || !LocalOffsetAt(found - 7200, before, daylight) ||
        !LocalOffsetAt(found + 7200, after, daylight)) {
        return;
    }
    FUZZ_CHECK(local == here || local == before);
    for (const int32_t other : {before, after}) {
        if (other > local) {
            const int64_t earlier = int64_t{stamp} - other;
            int32_t there = 0;
            if (LocalOffsetAt(earlier, there, daylight)) {
                FUZZ_CHECK(there != other);
            }
        }
    }
}

void CheckPacketDate(const Zone &zone, const uint8_t *bytes, size_t size) {
    const std::vector<uint8_t> input(bytes, bytes + size);
    HeapBytes base(bytes, size), callTime(bytes, size), packetDate(bytes, size);

    PacketInfo info{};
    info.data = base.data();
    const int32_t baseStatus = Zorvel_Parse(&info);
    PacketInfoV3 reference = Prepared(callTime.data(), 0xC3);
    const int32_t referenceStatus = Zorvel_ParseV3(&reference);
    PacketInfoV3 record = Prepared(packetDate.data(), 0xC3);
    const int32_t status = Zorvel_ParseV3_AtPacketDate(&record);

    FUZZ_CHECK(status == referenceStatus);
    FUZZ_CHECK(packetDate.Equals(base.data()));  // what Zorvel_Parse writes, no more
    const PacketInfoV3 got = Comparable(record, packetDate.data(), &record);
    const PacketInfoV3 expected = Comparable(reference, callTime.data(), &reference);
    FUZZ_CHECK(std::memcmp(&got, &expected, sizeof got) == 0);
    if (baseStatus != ZORVEL_OK) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        return;
    }

    const bool utc = (input[10] & 0x20u) == 0;
    const uint32_t stamp = BigEndian32(input.data() + 13);
    const bool fromPacket = (input[11] & 0x10u) && (input[12] & 0x04u);
    FUZZ_CHECK(record.timeZoneFromPacket == (fromPacket ? 1u : 0u));
    FUZZ_CHECK(record.utcTimestamp == record.base.timestamp - static_cast<uint32_t>(record.utcOffset) +
                                          static_cast<uint32_t>(record.dstBias));
    FUZZ_CHECK(utc ? record.utcTimestamp == stamp : record.base.timestamp == stamp);
    if (fromPacket) {
        FUZZ_CHECK(record.utcOffset == reference.utcOffset);
        FUZZ_CHECK(record.dstBias == reference.dstBias);
    } else {
        CheckHostTime(record, utc, stamp);
    }

    // The packet is as it was, so a second parse reads it the same way.
    PacketInfoV3 again = Prepared(packetDate.data(), 0xC3);
    FUZZ_CHECK(Zorvel_ParseV3_AtPacketDate(&again) == status);
    if (status == ZORVEL_OK) {
        const PacketInfoV3 first = Comparable(record, packetDate.data(), &record);
        const PacketInfoV3 second = Comparable(again, packetDate.data(), &again);
        FUZZ_CHECK(std::memcmp(&first, &second, sizeof first) == 0);
        FUZZ_CHECK(again.utcTimestamp == record.utcTimestamp && again.dstBias == record.dstBias &&
                   again.utcOffset == record.utcOffset && again.base.timestamp == record.base.timestamp);
    }

    // Whatever the thread asked before, the answer is the same. A thread's
    // cache starts afresh when TZ's value changes: in the zone's other
    // spelling the packet is read after two other dates months away (whose
    // searches begin elsewhere in the zone's year), then in the first
    // spelling again as the thread's first question. Only for a timestamp
    // that is a multiple of 4 (every seed's): the two loads of the zone and
    // four searches cost several times the rest of the input.
    if (status == ZORVEL_OK && !fromPacket && (stamp & 3u) == 0) {
        for (const bool othersFirst : {true, false}) {
            setenv("TZ", othersFirst ? zone.other : zone.spelling, 1);
            if (othersFirst) {
                for (const uint32_t away : {stamp - 97u * 86400u, stamp + 131u * 86400u}) {
                    std::vector<uint8_t> other(packetDate.data(), packetDate.data() + size);
                    for (int k = 0; k < 4; ++k) {
                        other[static_cast<size_t>(13 + k)] = static_cast<uint8_t>(away >> (24 - 8 * k));
                    }
                    PacketInfoV3 otherRecord = Prepared(other.data(), 0xC3);
                    Zorvel_ParseV3_AtPacketDate(&otherRecord);
                }
            }
            PacketInfoV3 fresh = Prepared(packetDate.data(), 0xC3);
            FUZZ_CHECK(Zorvel_ParseV3_AtPacketDate(&fresh) == status);
            FUZZ_CHECK(fresh.utcTimestamp == record.utcTimestamp && fresh.dstBias == record.dstBias &&
                       fresh.utcOffset == record.utcOffset && fresh.base.timestamp == record.base.timestamp);
        }
    }
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input in(data, size);
    const Zone &zone = kZones[in.Byte() % std::size(kZones)];
    setenv("TZ", zone.spelling, 1);
    tzset();  // for the oracle; the library notices TZ's value by itself
    if (in.size() < 4) {
        return 0;
    }
    std::vector<uint8_t> packet(in.data(), in.data() + in.size());
    const auto length = static_cast<uint32_t>(packet.size() - 4);
    for (int i = 0; i < 4; ++i) {
        packet[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    CheckPacketDate(zone, packet.data(), packet.size());
    return 0;
}
