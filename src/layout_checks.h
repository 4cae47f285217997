/* The record layouts are a binary contract with client applications. This
 * list is compiled by a C and by a C++ translation unit of the library, so a
 * slip in either language's view of include/zorvel.h fails the build.
 * Included with ZORVEL_LAYOUT(name, condition) defined by the includer. */
#include <stddef.h>

#include "zorvel.h"

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* Pins the size and field offsets of the public records at compile time, each entry becoming
   whatever declaration the includer's ZORVEL_LAYOUT makes of it. Entries carry no semicolon, so
   the macro must supply one, and each name must be unique because the C build pastes it into a
   typedef name. The numbers hold only for 8-byte pointers, hence the surrounding #if. Nested
   records tie the entries together: MotionWindowInfo takes 52 bytes at offset 56 of PacketInfo, so
   isLocalTime follows at 108, and PacketInfo's 120 bytes put reserved1 at 120 in PacketInfoV3.
   Growing an inner record therefore breaks the outer checks too. */
ZORVEL_LAYOUT(motion_size, sizeof(MotionWindowInfo) == 52)
ZORVEL_LAYOUT(motion_enabled, offsetof(MotionWindowInfo, windowEnabled) == 0)
ZORVEL_LAYOUT(motion_alert, offsetof(MotionWindowInfo, windowAlert) == 12)
ZORVEL_LAYOUT(motion_level, offsetof(MotionWindowInfo, windowLevel) == 24)
ZORVEL_LAYOUT(motion_rect, offsetof(MotionWindowInfo, windowRect) == 28)

ZORVEL_LAYOUT(audio_ext_size, sizeof(AudioExtInfo) == 24)
ZORVEL_LAYOUT(audio_ext_value, offsetof(AudioExtInfo, audioExtValue) == 0)
ZORVEL_LAYOUT(audio_ext_flag, offsetof(AudioExtInfo, audioExtFlag) == 4)
ZORVEL_LAYOUT(audio_ext_reserved, offsetof(AudioExtInfo, reserved) == 5)
ZORVEL_LAYOUT(audio_ext_covers_rect,
              sizeof(AudioExtInfo) == sizeof(((MotionWindowInfo *)0)->windowRect))

ZORVEL_LAYOUT(info_size, sizeof(PacketInfo) == 120)
ZORVEL_LAYOUT(info_data, offsetof(PacketInfo, data) == 0)
ZORVEL_LAYOUT(info_header_length, offsetof(PacketInfo, headerLength) == 8)
ZORVEL_LAYOUT(info_payload_length, offsetof(PacketInfo, payloadLength) == 12)
ZORVEL_LAYOUT(info_codec, offsetof(PacketInfo, codecType) == 16)
ZORVEL_LAYOUT(info_frame_count, offsetof(PacketInfo, frameCount) == 20)
ZORVEL_LAYOUT(info_byte8_high, offsetof(PacketInfo, byte8High) == 24)
ZORVEL_LAYOUT(info_timestamp, offsetof(PacketInfo, timestamp) == 28)
ZORVEL_LAYOUT(info_milliseconds, offsetof(PacketInfo, milliseconds) == 32)
ZORVEL_LAYOUT(info_same_frame_size, offsetof(PacketInfo, sameFrameSize) == 36)
ZORVEL_LAYOUT(info_sample_rate, offsetof(PacketInfo, sampleRate) == 40)
ZORVEL_LAYOUT(info_channels, offsetof(PacketInfo, channels) == 44)
ZORVEL_LAYOUT(info_byte8_low, offsetof(PacketInfo, byte8Low) == 48)
ZORVEL_LAYOUT(info_io_status, offsetof(PacketInfo, ioStatus) == 52)
ZORVEL_LAYOUT(info_motion, offsetof(PacketInfo, motion) == 56)
ZORVEL_LAYOUT(info_is_local_time, offsetof(PacketInfo, isLocalTime) == 108)
ZORVEL_LAYOUT(info_byte10_bit4, offsetof(PacketInfo, byte10Bit4) == 112)
ZORVEL_LAYOUT(info_trailer_bit, offsetof(PacketInfo, motionTrailerBit) == 116)

ZORVEL_LAYOUT(element_size, sizeof(TlvElement) == 32)
ZORVEL_LAYOUT(element_tag, offsetof(TlvElement, tag) == 0)
ZORVEL_LAYOUT(element_length, offsetof(TlvElement, length) == 4)
ZORVEL_LAYOUT(element_bit_shift, offsetof(TlvElement, bitShift) == 8)
ZORVEL_LAYOUT(element_total_size, offsetof(TlvElement, totalSize) == 12)
ZORVEL_LAYOUT(element_inline_value, offsetof(TlvElement, inlineValue) == 16)
ZORVEL_LAYOUT(element_value, offsetof(TlvElement, value) == 24)

ZORVEL_LAYOUT(vu_size, sizeof(VuExtInfo) == 40)
ZORVEL_LAYOUT(vu_tag0, offsetof(VuExtInfo, tag0Value) == 0)
ZORVEL_LAYOUT(vu_reserved, offsetof(VuExtInfo, reserved) == 4)
ZORVEL_LAYOUT(vu_tag16_present, offsetof(VuExtInfo, tag16Present) == 8)
ZORVEL_LAYOUT(vu_tag16_values, offsetof(VuExtInfo, tag16Values) == 12)
ZORVEL_LAYOUT(vu_tag24, offsetof(VuExtInfo, tag24Value) == 24)
ZORVEL_LAYOUT(vu_motion_windows, offsetof(VuExtInfo, motionWindows) == 32)

ZORVEL_LAYOUT(entry_size, sizeof(PolygonMotionEntry) == 32)
ZORVEL_LAYOUT(entry_id, offsetof(PolygonMotionEntry, polygonId) == 0)
ZORVEL_LAYOUT(entry_valid, offsetof(PolygonMotionEntry, valid) == 4)
ZORVEL_LAYOUT(entry_alert, offsetof(PolygonMotionEntry, alert) == 8)
ZORVEL_LAYOUT(entry_level, offsetof(PolygonMotionEntry, level) == 12)
ZORVEL_LAYOUT(entry_points, offsetof(PolygonMotionEntry, points) == 14)

ZORVEL_LAYOUT(block_size, sizeof(PolygonBlockHeader) == 24)
ZORVEL_LAYOUT(block_magic, offsetof(PolygonBlockHeader, magic) == 0)
ZORVEL_LAYOUT(block_block_size, offsetof(PolygonBlockHeader, blockSize) == 4)
ZORVEL_LAYOUT(block_self, offsetof(PolygonBlockHeader, self) == 8)
ZORVEL_LAYOUT(block_entries, offsetof(PolygonBlockHeader, entries) == 16)

ZORVEL_LAYOUT(v3_size, sizeof(PacketInfoV3) == ZORVEL_PACKETINFOV3_SIZE)
ZORVEL_LAYOUT(v3_base, offsetof(PacketInfoV3, base) == 0)
ZORVEL_LAYOUT(v3_reserved1, offsetof(PacketInfoV3, reserved1) == 120)
ZORVEL_LAYOUT(v3_struct_size, offsetof(PacketInfoV3, structSize) == 132)
ZORVEL_LAYOUT(v3_reserved2, offsetof(PacketInfoV3, reserved2) == 136)
ZORVEL_LAYOUT(v3_tz_from_packet,
              offsetof(PacketInfoV3, timeZoneFromPacket) == ZORVEL_PACKETINFOV3_EXTENDED_OFFSET)
ZORVEL_LAYOUT(v3_dst_bias, offsetof(PacketInfoV3, dstBias) == 180)
ZORVEL_LAYOUT(v3_utc_offset, offsetof(PacketInfoV3, utcOffset) == 184)
ZORVEL_LAYOUT(v3_utc_timestamp, offsetof(PacketInfoV3, utcTimestamp) == 188)
ZORVEL_LAYOUT(v3_vu_ext, offsetof(PacketInfoV3, vuExt) == 192)
ZORVEL_LAYOUT(v3_tlv_data, offsetof(PacketInfoV3, tlvData) == 232)
ZORVEL_LAYOUT(v3_tlv_length, offsetof(PacketInfoV3, tlvLength) == 240)
ZORVEL_LAYOUT(v3_temperature, offsetof(PacketInfoV3, temperatureAlert) == 244)
ZORVEL_LAYOUT(v3_polygon_count, offsetof(PacketInfoV3, polygonCount) == 248)
ZORVEL_LAYOUT(v3_polygons, offsetof(PacketInfoV3, polygons) == 256)

ZORVEL_LAYOUT(reader_options_size, sizeof(ZorvelReaderOptions) == 16)
ZORVEL_LAYOUT(reader_options_struct_size, offsetof(ZorvelReaderOptions, structSize) == 0)
ZORVEL_LAYOUT(reader_options_search, offsetof(ZorvelReaderOptions, searchInsidePackets) == 4)
ZORVEL_LAYOUT(reader_options_max, offsetof(ZorvelReaderOptions, maxPacketSize) == 8)

ZORVEL_LAYOUT(event_size, sizeof(ZorvelStreamEvent) == 64)
ZORVEL_LAYOUT(event_struct_size, offsetof(ZorvelStreamEvent, structSize) == 0)
ZORVEL_LAYOUT(event_kind, offsetof(ZorvelStreamEvent, kind) == 4)
ZORVEL_LAYOUT(event_offset, offsetof(ZorvelStreamEvent, offset) == 8)
ZORVEL_LAYOUT(event_size_field, offsetof(ZorvelStreamEvent, size) == 16)
ZORVEL_LAYOUT(event_missing, offsetof(ZorvelStreamEvent, missing) == 24)
ZORVEL_LAYOUT(event_packet, offsetof(ZorvelStreamEvent, packet) == 32)
ZORVEL_LAYOUT(event_packet_bytes, offsetof(ZorvelStreamEvent, packetBytes) == 40)
ZORVEL_LAYOUT(event_claimed, offsetof(ZorvelStreamEvent, claimed) == 48)
ZORVEL_LAYOUT(event_reason, offsetof(ZorvelStreamEvent, reason) == 56)
ZORVEL_LAYOUT(event_is_prefix, offsetof(ZorvelStreamEvent, isPrefix) == 60)

ZORVEL_LAYOUT(codec_info_size, sizeof(ZorvelCodecInfo) == 24)
ZORVEL_LAYOUT(codec_info_struct_size, offsetof(ZorvelCodecInfo, structSize) == 0)
ZORVEL_LAYOUT(codec_info_codec_type, offsetof(ZorvelCodecInfo, codecType) == 4)
ZORVEL_LAYOUT(codec_info_media_class, offsetof(ZorvelCodecInfo, mediaClass) == 8)
ZORVEL_LAYOUT(codec_info_reserved, offsetof(ZorvelCodecInfo, reserved) == 12)
ZORVEL_LAYOUT(codec_info_name, offsetof(ZorvelCodecInfo, name) == 16)
#else
#error "the record layouts are defined for platforms with 8-byte pointers"
#endif
