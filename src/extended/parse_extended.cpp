#include "extended/parse_extended.h"

#include <cstddef>
#include <cstring>

#include "clear_words.h"
#include "extended/settle_time_zone.h"
#include "extended/time_at_packet_date.h"
#include "extended/walk_known_elements.h"
#include "header/decode_header.h"
#include "header/codec_family.h"
#include "header/motion_block.h"

namespace zorvel {
namespace {

constexpr uint32_t kFullSize = ZORVEL_PACKETINFOV3_SIZE;
constexpr uint32_t kExtendedOffset = ZORVEL_PACKETINFOV3_EXTENDED_OFFSET;

static_assert(sizeof(PacketInfoV3) == kFullSize);
static_assert(offsetof(PacketInfoV3, timeZoneFromPacket) == kExtendedOffset);

uint8_t *BytesOf(PacketInfoV3 *record) noexcept { return reinterpret_cast<uint8_t *>(record); }

// The walk over a video packet's TLV area. VU extension and temperature
// results go to the target, the output mask straight into the caller's
// ioStatus. An empty area fails, as the output decoder rejects it.
int32_t WalkTlvArea(TlvArea area, PacketInfoV3 *target, PacketInfo *base) noexcept {
    target->tlvData = area.data;
    target->tlvLength = area.length;
    if (area.data == nullptr || area.length == 0) {
        return ZORVEL_ERROR;
    }
    const KnownElementTargets to{&target->vuExt, &target->temperatureAlert, &base->ioStatus};
    WalkKnownElements(area.data, area.length, to);
    return ZORVEL_OK;
}

// Both rules in one body; the packet-date rule is chosen at compile time,
// so the call-time parse keeps its code as it was.
template <bool kAtPacketDate>
[[gnu::always_inline]] inline int32_t ParseWithRule(PacketInfoV3 *record, bool checkSettled) noexcept {
    if (record == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    const uint32_t size = record->structSize;
    if (size < kExtendedOffset || record->base.data == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }

    // A caller with a shorter record gets the extended part built here and
    // copied back only on success, so a failure leaves its bytes alone.
    PacketInfoV3 working;
    PacketInfoV3 *target = record;
    if (size == kFullSize) {
        ClearBytes<kFullSize - kExtendedOffset>(BytesOf(record) + kExtendedOffset);
    } else if (size > kFullSize) {
        std::memset(BytesOf(record) + kExtendedOffset, 0, size - kExtendedOffset);
    } else {
        // Only its extended part is ever read.
        ClearBytes<kFullSize - kExtendedOffset>(BytesOf(&working) + kExtendedOffset);
        target = &working;
    }
    PacketInfo *base = &record->base;
    target->vuExt.motionWindows = &base->motion;

    TlvArea area;
    // Call-time rule: one reading for the timestamp and the settling. The
    // packet-date rule converts the timestamp itself, so the decoder leaves
    // it as the packet has it.
    HostZoneReading hostZone = kAtPacketDate ? HostZoneReading(platform::HostTimeZone{0, false, 0})
                                             : HostZoneReading();
    const int32_t decoded = DecodeHeader(base, &area, hostZone);
    if (decoded != 0) {
        return decoded;
    }

    uint8_t *packet = base->data;
    if constexpr (kAtPacketDate) {
        const TimeAtPacketDate time = JudgeTimeAtPacketDate(packet, base->timestamp);
        target->timeZoneFromPacket = time.zone.fromPacket ? 1u : 0u;
        target->dstBias = time.zone.dstBias;
        target->utcOffset = time.zone.utcOffset;
        target->utcTimestamp = time.utcTimestamp;
        base->timestamp = time.timestamp;
    } else {
        const SettledTimeZone zone = SettleTimeZone(packet, checkSettled, hostZone);
        target->timeZoneFromPacket = zone.fromPacket ? 1u : 0u;
        target->dstBias = zone.dstBias;
        target->utcOffset = zone.utcOffset;
        target->utcTimestamp = base->timestamp - static_cast<uint32_t>(zone.utcOffset) +
                               static_cast<uint32_t>(zone.dstBias);
    }

    if (CodecFamilyOf(base->codecType) == CodecFamily::video && AnnouncesTlvArea(packet)) {
        const int32_t walked = WalkTlvArea(area, target, base);
        if (walked != 0) {
            return walked;
        }
    }

    if (target == &working) {
        std::memcpy(BytesOf(record) + kExtendedOffset, BytesOf(&working) + kExtendedOffset,
                    size - kExtendedOffset);
    }
    return ZORVEL_OK;
}

}  // namespace

template <>
int32_t ParseExtended<ZoneRule::now>(PacketInfoV3 *record) noexcept {
    return ParseWithRule<false>(record, true);
}

template <>
int32_t ParseExtended<ZoneRule::packet>(PacketInfoV3 *record) noexcept {
    return ParseWithRule<false>(record, false);
}

template <>
int32_t ParseExtended<ZoneRule::packet_date>(PacketInfoV3 *record) noexcept {
    return ParseWithRule<true>(record, true);
}

}  // namespace zorvel
