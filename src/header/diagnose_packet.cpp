#include <cstddef>
#include <cstdint>

#include "byte_view.h"
#include "header/audio_block.h"
#include "header/codec_table.h"
#include "header/codec_family.h"
#include "header/framing.h"
#include "header/motion_block.h"
#include "zorvel.h"

namespace zorvel {
namespace {

// The extended parse fails on a video packet that announces a TLV area when
// nothing but zero bytes (or nothing at all) lies between the motion block's
// last byte and the header's end.
bool AnnouncedAreaEmpty(ByteView packet, size_t lastMotionByte, size_t headerEnd) noexcept {
    return AnnouncesTlvArea(packet.data()) && TlvAreaStart(packet, lastMotionByte, headerEnd) >= headerEnd;
}

// The checks of the header decoder and the extended parse, in their order,
// on a view of the bytes a call may read. Every block these checks look at
// ends inside the packet's first ZORVEL_PACKET_READ_LIMIT bytes whenever it
// ends inside the packet, so the view's end stands for the packet's.
int32_t Diagnose(ByteView packet) noexcept {
    if (FramingOf(packet.data(), packet.size()) == Framing::extension_past_length) {
        return ZORVEL_REASON_EXTENSION_PAST_LENGTH;
    }
    const CodecEntry *codec = FindCodec(packet.data() + 4);
    if (codec == nullptr) {
        return ZORVEL_REASON_UNKNOWN_CODEC;
    }
    switch (CodecFamilyOf(codec->value)) {
    case CodecFamily::audio: {
        const size_t end = AudioBlockEnd(packet);
        return end != 0 && end <= packet.size() ? ZORVEL_REASON_NONE
                                                : ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET;
    }
    case CodecFamily::video: {
        const size_t lastMotionByte = MotionBlockLastByte(packet);
        if (lastMotionByte == 0) {
            return ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET;
        }
        const size_t headerEnd = HeaderLengthOf(packet.U8(kExtensionWordsByte));
        return AnnouncedAreaEmpty(packet, lastMotionByte, headerEnd) ? ZORVEL_REASON_TLV_AREA_EMPTY
                                                                    : ZORVEL_REASON_NONE;
    }
    case CodecFamily::metadata:
        return ZORVEL_REASON_NONE;
    case CodecFamily::none:
        break;
    }
    return ZORVEL_REASON_UNKNOWN_CODEC;
}

}  // namespace
}  // namespace zorvel

extern "C" ZORVEL_API int32_t Zorvel_DiagnosePacket(const uint8_t *packet, size_t available) {
    if (packet == nullptr) {
        return available == 0 ? ZORVEL_REASON_SHORT_BUFFER : ZORVEL_E_ARGUMENT;
    }
    if (available < 4) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    auto *bytes = const_cast<uint8_t *>(packet);  // read only
    // As in the decoder, a length word below 16 is refused before anything
    // past it is read.
    if (zorvel::FramingOf(bytes, 4) == zorvel::Framing::below_16) {
        return ZORVEL_REASON_LENGTH_BELOW_16;
    }
    const uint64_t packetSize = zorvel::PacketSizeOf(zorvel::LoadBigEndian32(bytes));
    const size_t readable = packetSize < ZORVEL_PACKET_READ_LIMIT
                                ? static_cast<size_t>(packetSize)
                                : size_t{ZORVEL_PACKET_READ_LIMIT};
    if (available < readable) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    return zorvel::Diagnose(zorvel::ByteView(bytes, readable));
}
