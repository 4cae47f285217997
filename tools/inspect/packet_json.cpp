#include "packet_json.h"

#include <algorithm>
#include <array>
#include <optional>
#include <iterator>

#include <fmt/compile.h>
#include <nlohmann/json.hpp>

#include "document_text.h"
#include "key_frame.h"
#include "utc_time.h"

namespace zorvel::inspect {
namespace {

template <typename Buffer>
void Literal(Buffer &out, std::string_view text) {
    out.append(text.data(), text.data() + text.size());
}

}  // namespace


void JsonLines::Quoted(std::string_view text) {
    // Most texts (codes, names) are plain printable ASCII that JSON takes
    // as it is: only the others go through the serializer's escaping.
    bool plain = true;
    for (char c : text) {
        plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    }
    if (plain) {
        out_.push_back('"');
        out_.append(text.data(), text.data() + text.size());
        out_.push_back('"');
        return;
    }
    // Bytes that are no UTF-8 (a file name can hold them) become U+FFFD.
    const std::string escaped =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out_.append(escaped.data(), escaped.data() + escaped.size());
}

void JsonLines::End(const LineOptions &options) {
    if (options.input != nullptr) {
        Literal(out_, ",\"input\":");
        Quoted(*options.input);
    }
    Literal(out_, "}\n");
}

void JsonLines::Video(const recording::Packet &packet, const recording::DecodedPacket &decoded, bool withTlv) {
    const PacketInfoV3 &record = decoded.record;
    const MotionWindowInfo &motion = record.base.motion;
    Literal(out_, ",\"motionWindows\":[");
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        if (!motion.windowEnabled[k]) {
            continue;
        }
        const auto &rect = motion.windowRect[k];
        Put(FMT_COMPILE("{}{{\"window\":{},\"alert\":{},\"level\":{},\"rect\":[{},{},{},{}]}}"),
                       first ? "" : ",", k, motion.windowAlert[k] != 0, motion.windowLevel[k], rect[0], rect[1],
                       rect[2], rect[3]);
        first = false;
    }
    Put(FMT_COMPILE("],\"motionTrailerBit\":{},\"vuExt\":{{\"tag0\":"), record.base.motionTrailerBit);
    const VuExtInfo &vu = record.vuExt;
    auto marked = [&](uint32_t value) {
        if (value & ZORVEL_PRESENT_MARKER) {
            Put(FMT_COMPILE("{}"), value & ~ZORVEL_PRESENT_MARKER);
        } else {
            Literal(out_, "null");
        }
    };
    marked(vu.tag0Value);
    Literal(out_, ",\"tag16\":");
    if (vu.tag16Present) {
        const auto &v = vu.tag16Values;
        Put(FMT_COMPILE("[{},{},{},{},{},{}]"), v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
        Literal(out_, "null");
    }
    Literal(out_, ",\"tag24\":");
    marked(vu.tag24Value);
    Put(FMT_COMPILE("}},\"temperatureAlert\":{},\"tlvLength\":{},\"polygons\":["),
                   record.temperatureAlert, record.tlvLength);
    for (uint32_t i = 0; i < decoded.polygonCount; ++i) {
        const PolygonMotionEntry &entry = decoded.polygons[i];
        const auto &p = entry.points;
        Put(
                       FMT_COMPILE("{}{{\"id\":{},\"alert\":{},\"level\":{},\"points\":[{},{},{},{},{},{},{},{}]}}"),
                       i == 0 ? "" : ",", entry.polygonId, entry.alert != 0, entry.level, p[0], p[1], p[2], p[3],
                       p[4], p[5], p[6], p[7]);
    }
    Literal(out_, "]");
    if (withTlv) {
        Literal(out_, ",\"tlv\":[");
        bool firstElement = true;
        (void)for_each_element(record.tlvData, record.tlvLength, [&](const TlvElement &element) {
            Put(FMT_COMPILE("{}{{\"tag\":{},\"length\":{},\"bitShift\":{},\"value\":\""),
                           firstElement ? "" : ",", element.tag, element.length, element.bitShift);
            static constexpr char kDigits[] = "0123456789abcdef";
            for (size_t i = 0; element.value != nullptr && i < element.length; ++i) {
                out_.push_back(kDigits[element.value[i] >> 4]);
                out_.push_back(kDigits[element.value[i] & 0xF]);
            }
            Literal(out_, "\"}");
            firstElement = false;
            return true;
        });
        Literal(out_, "]");
    }
    (void)packet;
}

void JsonLines::Audio(const recording::Packet &packet, const recording::DecodedPacket &decoded) {
    const PacketInfo &base = decoded.record.base;
    std::array<uint32_t, 256> sizes;
    Zorvel_GetEveryAudioInfo(packet.prefix.data(), sizes.data());
    char *to = Room();
    to = Lit(to, ",\"audio\":{\"frameCount\":");
    to = Num(to, base.frameCount);
    to = Lit(to, ",\"frameSizes\":[");
    for (uint32_t i = 0; i < base.frameCount && i < sizes.size(); ++i) {
        if (i > 0) {
            *to++ = ',';
        }
        to = Num(to, sizes[i]);
        if (i % 32 == 31) {  // 256 sizes need more than one piece's room
            Done(to);
            to = Room();
        }
    }
    to = Lit(to, "],\"sameFrameSize\":");
    to = Num(to, base.sameFrameSize != 0);
    to = Lit(to, ",\"sampleRate\":");
    to = Num(to, base.sampleRate);
    to = Lit(to, ",\"channels\":");
    to = Num(to, base.channels);
    *to++ = ',';
    Done(to);
    if (packet.prefix[20] & 0x20) {  // the block carries an extra value
        const AudioExtInfo extra = ZorvelReadAudioExt(&base);
        Put(FMT_COMPILE("\"extraValue\":{},\"extraFlag\":{}}}"), extra.audioExtValue,
                       extra.audioExtFlag);
    } else {
        Literal(out_, "\"extraValue\":null,\"extraFlag\":null}");
    }
}

void JsonLines::Document(const recording::Packet &packet, const recording::DecodedPacket &decoded, size_t limit) {
    const PacketInfo &base = decoded.record.base;
    const uint64_t start = base.headerLength;
    const uint64_t end = start + base.payloadLength;
    const size_t held = packet.available < end ? packet.available : static_cast<size_t>(end);
    bool cut = false;
    document_.clear();
    if (start < held) {
        recording::DocumentText(packet.bytes + start, held - static_cast<size_t>(start), limit, document_, cut);
    }
    Literal(out_, ",\"document\":");
    Quoted(document_);
    Literal(out_, (cut || held < end) ? ",\"documentCut\":true" : ",\"documentCut\":false");
}

void JsonLines::Packet(const recording::Packet &packet, const recording::DecodedPacket &decoded,
                       const LineOptions &options) {
    Put(FMT_COMPILE("{{\"offset\":{}"), packet.offset);
    if (decoded.status != ZORVEL_OK) {
        Put(FMT_COMPILE(",\"length\":{}"), packet.lengthWord);
        if (packet.prefixSize >= 8) {
            Literal(out_, ",\"codec\":");
            Quoted(recording::CodecCode(packet));
        }
        Literal(out_, ",\"reason\":");
        Quoted(Zorvel_ReasonName(decoded.reason));
        Literal(out_, ",\"error\":");
        Quoted(Zorvel_ReasonText(decoded.reason));
        if (packet.isPrefix()) {
            Literal(out_, ",\"prefix\":true");
        }
        End(options);
        return;
    }
    const PacketInfoV3 &record = decoded.record;
    const PacketInfo &base = record.base;
    const uint32_t codeBytes = (uint32_t{packet.prefix[4]} << 24) | (uint32_t{packet.prefix[5]} << 16) |
                               (uint32_t{packet.prefix[6]} << 8) | packet.prefix[7];
    if (!codecKnown_ || codecBytes_ != codeBytes || codecType_ != base.codecType) {
        codecKnown_ = true;
        codecBytes_ = codeBytes;
        codecType_ = base.codecType;
        // Built once a run in the line's own buffer, then kept.
        const size_t from = out_.size();
        char code[17];
        Literal(out_, ",\"codec\":");
        Quoted(std::string_view(code, recording::CodecCode(packet, code)));
        Put(FMT_COMPILE(",\"codecType\":{},\"codecName\":"), base.codecType);
        Quoted(Zorvel_CodecName(base.codecType));
        Literal(out_, ",\"class\":");
        Quoted(Zorvel_MediaClassName(decoded.mediaClass));
        codecPart_.assign(out_.data() + from, out_.size() - from);
    } else {
        Literal(out_, codecPart_);
    }
    char *to = Room();
    to = Lit(to, ",\"headerLength\":");
    to = Num(to, base.headerLength);
    to = Lit(to, ",\"payloadLength\":");
    to = Num(to, base.payloadLength);
    if (packet.isPrefix()) {
        to = Lit(to, ",\"prefix\":true");  // larger than --max-packet: only its leading bytes were kept
    }
    if (isoSecond_ != decoded.time.utc) {
        isoSecond_ = decoded.time.utc;
        choices::FormatIsoUtc(decoded.time.utc, iso_);
    }
    to = Lit(to, ",\"timestamp\":{\"packet\":");
    to = Num(to, decoded.packetTimestamp);
    to = Lit(to, ",\"packetIsLocal\":");
    to = Num(to, decoded.packetIsLocal);
    to = Lit(to, ",\"local\":");
    to = Num(to, decoded.time.local);
    to = Lit(to, ",\"utc\":");
    to = Num(to, decoded.time.utc);
    to = Lit(to, ",\"utcIso\":\"");
    std::memcpy(to, iso_, 20);
    to += 20;
    to = Lit(to, "\",\"milliseconds\":");
    to = Num(to, base.milliseconds);
    Done(to);
    to = Room();
    const bool host = !record.timeZoneFromPacket;
    to = host ? Lit(to, "},\"timeZone\":{\"source\":\"host\",\"utcOffset\":")
              : Lit(to, "},\"timeZone\":{\"source\":\"packet\",\"utcOffset\":");
    to = Num(to, decoded.time.utcOffset);
    to = Lit(to, ",\"dst\":");
    to = Num(to, decoded.time.dstBias != 0);
    to = Lit(to, ",\"dstBias\":");
    to = Num(to, decoded.time.dstBias);
    if (host) {
        to = decoded.rule == ZoneRule::packet_date ? Lit(to, ",\"rule\":\"packet-date\"") : Lit(to, ",\"rule\":\"now\"");
    }
    to = Lit(to, "},\"byte8High\":");
    to = Num(to, base.byte8High);
    to = Lit(to, ",\"byte8Low\":");
    to = Num(to, base.byte8Low);
    to = Lit(to, ",\"byte10Bit4\":");
    to = Num(to, base.byte10Bit4);
    to = Lit(to, ",\"ioStatus\":");
    to = Num(to, base.ioStatus);
    // From the payload bytes held (a prefix's may end before its first slice).
    const size_t payloadEnd = std::min<size_t>(packet.available, size_t{base.headerLength} + base.payloadLength);
    const std::optional<bool> key =
        payloadEnd > base.headerLength
            ? recording::IsKeyFrame(base.codecType, {packet.bytes + base.headerLength, payloadEnd - base.headerLength})
            : recording::IsKeyFrame(base.codecType, {});
    to = !key ? Lit(to, ",\"keyFrame\":null") : *key ? Lit(to, ",\"keyFrame\":true") : Lit(to, ",\"keyFrame\":false");
    Done(to);
    switch (decoded.mediaClass) {
        case ZORVEL_MEDIA_VIDEO: Video(packet, decoded, options.tlv); break;
        case ZORVEL_MEDIA_AUDIO: Audio(packet, decoded); break;
        case ZORVEL_MEDIA_METADATA: Document(packet, decoded, options.documentLimit); break;
        default: break;
    }
    End(options);
}

void JsonLines::Skipped(uint64_t offset, uint64_t size, int32_t reason, const LineOptions &options) {
    Put(FMT_COMPILE("{{\"offset\":{},\"skipped\":{}"), offset, size);
    if (reason != ZORVEL_REASON_NONE) {
        Literal(out_, ",\"reason\":");
        Quoted(Zorvel_ReasonName(reason));
        Literal(out_, ",\"error\":");
        Quoted(Zorvel_ReasonText(reason));
    }
    End(options);
}

void JsonLines::Truncated(uint64_t offset, uint64_t present, uint64_t missing, const LineOptions &options) {
    Put(FMT_COMPILE("{{\"offset\":{},\"truncated\":true,\"present\":{},\"missing\":{}"), offset,
                   present, missing);
    End(options);
}

void JsonLines::Damaged(uint64_t offset, uint64_t covered, uint64_t claimed, const LineOptions &options) {
    Put(FMT_COMPILE("{{\"offset\":{},\"damaged\":true,\"covered\":{},\"claimed\":{}"), offset, covered,
        claimed);
    Literal(out_, ",\"error\":\"its length word claims bytes that a later packet holds\"");
    End(options);
}

}  // namespace zorvel::inspect
