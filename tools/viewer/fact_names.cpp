/*
 * Turns the numbers for media classes, codecs and diagnosis reasons into text, and works out the
 * reason number of a packet that was refused. With ZORVEL_MEDIA_VIDEO defined each function
 * forwards to the library; otherwise local tables and checks answer. DiagnoseReason's results are
 * positions in the table ReasonName reads, so the two must change together.
 */
#include "fact_names.h"

#include <zorvel.h>

namespace zorvel::inspect {

#ifdef ZORVEL_MEDIA_VIDEO
const char *ClassName(uint32_t mediaClass) { return Zorvel_MediaClassName(mediaClass); }
std::string CodecSpelling(uint32_t codecType) { return Zorvel_CodecName(codecType); }
const char *ReasonName(int32_t reason) { return Zorvel_ReasonName(reason); }
int32_t DiagnoseReason(const uint8_t *packet, size_t available, const PacketInfoV3 &, int32_t status) {
    return status == ZORVEL_OK ? 0 : Zorvel_DiagnosePacket(packet, available);
}
#else
// Stand-ins until the library's own names are in the installed header.
const char *ClassName(uint32_t mediaClass) {
    // The class number is the index. Class 0 and anything from 4 up both give an empty string.
    static const char *const kNames[] = {"", "video", "audio", "metadata"};
    return mediaClass < 4 ? kNames[mediaClass] : "";
}

std::string CodecSpelling(uint32_t codecType) {
    struct Row {
        uint32_t value;
        const char *name;
    };
    static constexpr Row kRows[] = {
        {CodecJpeg, "jpeg"}, {CodecH263, "h263"}, {CodecMp4v, "mp4v"}, {CodecH264, "h264"},
        {CodecH265, "h265"}, {CodecDmyv, "DMYV"}, {Codec7221, "7221"}, {Codec729a, "729A"},
        {CodecAac, "aac "},  {CodecGamr, "GAMR"}, {CodecSamr, "SAMR"}, {CodecG711, "G711"},
        {CodecPcma, "PCMA"}, {CodecG726, "G726"}, {CodecDmya, "DMYA"}, {CodecMetx, "metx"},
        {CodecMetj, "metj"},
    };
    // The number alone decides the match, so the mixed case of the spellings plays no part. A
    // codec not listed gives an empty string.
    for (const Row &row : kRows) {
        if (row.value == codecType) {
            return row.name;
        }
    }
    return "";
}

const char *ReasonName(int32_t reason) {
    static const char *const kNames[] = {
        "none", "short-buffer", "length-below-16", "extension-past-length", "unknown-codec",
        "motion-block-past-packet", "audio-block-past-packet", "tlv-area-empty"};
    // The reason is signed, so both ends are checked before it becomes an index.
    return reason >= 0 && reason < 8 ? kNames[reason] : "";
}

int32_t DiagnoseReason(const uint8_t *packet, size_t available, const PacketInfoV3 &record, int32_t status) {
    if (status == ZORVEL_OK) {
        return 0;
    }
    // The order matters: each test makes the next read possible. The length word needs 4 bytes,
    // byte 19 needs 20. A length of 10 with 14 bytes at hand is reported as 2, not as a short
    // buffer.
    if (available < 4) {
        return 1;
    }
    const uint32_t length = (uint32_t{packet[0]} << 24) | (uint32_t{packet[1]} << 16) |
                            (uint32_t{packet[2]} << 8) | packet[3];
    if (length < 16) {
        return 2;
    }
    if (available < 20) {
        return 1;
    }
    // Byte 19 counts 4-byte words beyond the 16 fixed bytes: with 3 there, a length under 28 gives
    // reason 3.
    if (length < 16 + 4 * uint32_t{packet[19]}) {
        return 3;
    }
    if (record.base.codecType == 0) {
        return 4;
    }
    // The plain parse runs on a record of its own. If it accepts what the extended parse refused,
    // the fault lies in what only the extended one reads, hence 7.
    PacketInfo base{};
    base.data = const_cast<uint8_t *>(packet);
    if (Zorvel_Parse(&base) == ZORVEL_OK) {
        return 7;
    }
    return record.base.codecType & 0xFF00u ? 6 : 5;
}
#endif

}  // namespace zorvel::inspect
