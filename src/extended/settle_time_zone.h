#pragma once

#include <cstdint>

#include "header/host_zone_reading.h"

namespace zorvel {

// The time zone an extended parse settles on for one packet.
struct SettledTimeZone {
    bool fromPacket;    // the packet's own zone; otherwise the host's
    int32_t dstBias;    // -3600 under daylight saving time, else 0 (see TakeHostZone)
    int32_t utcOffset;  // standard time - UTC, seconds east
};

// Chooses between the time zone in header bytes 11 and 12 of the packet and
// the host's, and records the choice there (byte 12 bit 2; for the host zone
// also byte 11 bit 4, the daylight flag and the quarter-hour index). Only
// bytes 11 and 12 of the packet are read and written. With checkSettled,
// the packet's zone counts only once byte 12 bit 2 says it was settled.
// The host zone comes from hostZone, which the header decoder may already
// have read for the same call. Inline, so that the three results stay in
// registers: returned through memory they cost a stalled reload.
inline SettledTimeZone SettleTimeZone(uint8_t *packet, bool checkSettled,
                                      HostZoneReading &hostZone) noexcept;

namespace settle_detail {

constexpr uint8_t kZonePresent = 0x10;  // byte 11
constexpr uint8_t kDaylight = 0x08;     // byte 11
constexpr uint8_t kSettled = 0x04;      // byte 12
constexpr int32_t kQuarterHour = 900;
constexpr int32_t kIndexOfUtc = 48;
constexpr int32_t kDaylightBias = -3600;

inline SettledTimeZone TakePacketZone(uint8_t &byte11, uint8_t &byte12) noexcept {
    const int32_t index = ((byte11 & 0x07) << 4) | (byte12 >> 4);
    byte12 = static_cast<uint8_t>(byte12 | kSettled);
    return SettledTimeZone{true, (byte11 & kDaylight) ? kDaylightBias : 0,
                           (index - kIndexOfUtc) * kQuarterHour};
}

inline SettledTimeZone TakeHostZone(uint8_t &byte11, uint8_t &byte12, HostZoneReading &hostZone) noexcept {
    const platform::HostTimeZone host = hostZone.Get();
    // Negated in unsigned arithmetic: no offset the runtime reports can
    // overflow it.
    const auto utcOffset =
        static_cast<int32_t>(0u - static_cast<uint32_t>(host.secondsWest));

    // Daylight saving time that sets the clocks back (the runtime's data
    // count Irish winter time so: an hour behind Irish standard time) would
    // come out two hours wrong as -3600. The record takes the real shift;
    // the header, whose daylight flag can only say "an hour ahead", takes
    // the offset the clocks show and no flag, so a later reader is exact too.
    const bool clocksSetBack = host.daylight && host.clockOffset < utcOffset;
    const bool daylightFlag = host.daylight && !clocksSetBack;
    // In unsigned arithmetic for the same reason.
    const auto shiftBack = static_cast<int32_t>(static_cast<uint32_t>(utcOffset) -
                                                static_cast<uint32_t>(host.clockOffset));
    const int32_t dstBias = clocksSetBack ? shiftBack : (daylightFlag ? kDaylightBias : 0);
    const int32_t headerOffset = clocksSetBack ? host.clockOffset : utcOffset;

    // Only the low 7 bits of the index fit the header; offsets outside the
    // range of 7 bits are recorded modulo 128, the record keeps them exact.
    const auto index = static_cast<uint8_t>(
        static_cast<int32_t>((int64_t{headerOffset} + int64_t{kIndexOfUtc} * kQuarterHour) / kQuarterHour));
    // A daylight flag that came with the packet stays set.
    const uint8_t flags = static_cast<uint8_t>(kZonePresent | (daylightFlag ? kDaylight : 0));
    byte11 = static_cast<uint8_t>(((byte11 | flags) & 0xF8) | ((index >> 4) & 0x07));
    byte12 = static_cast<uint8_t>((byte12 & 0x0B) | ((index & 0x0F) << 4) | kSettled);
    return SettledTimeZone{false, dstBias, utcOffset};
}

}  // namespace settle_detail

inline SettledTimeZone SettleTimeZone(uint8_t *packet, bool checkSettled, HostZoneReading &hostZone) noexcept {
    using namespace settle_detail;
    uint8_t &byte11 = packet[11];
    uint8_t &byte12 = packet[12];
    const bool packetHasZone = (byte11 & kZonePresent) != 0;
    if (packetHasZone && (!checkSettled || (byte12 & kSettled) != 0)) {
        return TakePacketZone(byte11, byte12);
    }
    return TakeHostZone(byte11, byte12, hostZone);
}

}  // namespace zorvel

