/*
 * Writes packets and damage reports as JSON, one object to a line, at the end of the buffer out_.
 * Packet writes the members common to sound packets, then Video, Audio or Document adds those of
 * the media class to the still open object, and End closes it. Text goes in either by direct
 * appends or through a pointer from Room that Key, Num and Lit move forward; Done must take that
 * pointer back before the next direct append. The codec members and the formatted second are kept
 * between packets, so runs of similar packets skip that work.
 */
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

namespace shape = recording::line_shape;
using P = shape::Packet;

}  // namespace


void JsonLines::Quoted(std::string_view text) {
    // Most texts (codes, names) are plain printable ASCII that JSON takes
    // as it is: only the others go through the serializer's escaping.
    bool plain = true;
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed or not: as negative values they are below
        // 0x20, as positive ones above 0x7E.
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

// Closes the object that the caller opened, so it must be the last call for a line. The input name
// is written only when one was given.
void JsonLines::End(const LineOptions &options) {
    if (options.input != nullptr) {
        Key<P::input_>();  // the same place in every kind of line
        Quoted(*options.input);
    }
    Literal(std::string_view("}\n"));
}

void JsonLines::Video(const recording::Packet &packet, const recording::DecodedPacket &decoded, bool withTlv) {
    const PacketInfoV3 &record = decoded.record;
    const MotionWindowInfo &motion = record.base.motion;
    using W = shape::MotionWindow;
    Key<P::motionWindows_>();
    Literal(std::string_view("["));
    // A flag rather than k != 0 decides on the comma, because disabled windows are skipped: with
    // only window 2 enabled, its object must not start with a comma.
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        if (!motion.windowEnabled[k]) {
            continue;
        }
        const auto &rect = motion.windowRect[k];
        char *to = Room();
        if (!first) {
            *to++ = ',';
        }
        to = Open<W::window_>(to);
        to = Num(to, k);
        to = Key<W::alert_>(to);
        to = Num(to, motion.windowAlert[k] != 0);
        to = Key<W::level_>(to);
        to = Num(to, motion.windowLevel[k]);
        to = Key<W::rect_>(to);
        to = Lit(to, "[");
        to = Num(to, rect[0]);
        for (int i = 1; i < 4; ++i) {
            *to++ = ',';
            to = Num(to, rect[i]);
        }
        to = Lit(to, "]}");
        Done(to);
        first = false;
    }
    Literal(std::string_view("]"));
    Key<P::motionTrailerBit_>();
    Put(FMT_COMPILE("{}"), record.base.motionTrailerBit);
    Key<P::vuExt_>();
    Open<shape::VuExt::tag0_>();
    const VuExtInfo &vu = record.vuExt;
    // The marker tells a value of 0 from an absent one: the marker with 0 prints 0, while a plain
    // 0 prints null. The marker itself is masked off before printing.
    auto marked = [&](uint32_t value) {
        if (value & ZORVEL_PRESENT_MARKER) {
            Put(FMT_COMPILE("{}"), value & ~ZORVEL_PRESENT_MARKER);
        } else {
            Literal(std::string_view("null"));
        }
    };
    marked(vu.tag0Value);
    Key<shape::VuExt::tag16_>();
    // These six values have a presence flag of their own, so no marker is looked for in them.
    if (vu.tag16Present) {
        const auto &v = vu.tag16Values;
        Put(FMT_COMPILE("[{},{},{},{},{},{}]"), v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
        Literal(std::string_view("null"));
    }
    Key<shape::VuExt::tag24_>();
    marked(vu.tag24Value);
    char *to = Room();
    // Closes the object opened at tag0_; the keys that follow belong to the packet again.
    to = Lit(to, "}");
    to = Key<P::temperatureAlert_>(to);
    to = Num(to, record.temperatureAlert);
    to = Key<P::tlvLength_>(to);
    to = Num(to, record.tlvLength);
    to = Key<P::polygons_>(to);
    to = Lit(to, "[");
    Done(to);
    using G = shape::Polygon;
    for (uint32_t i = 0; i < decoded.polygonCount; ++i) {
        const PolygonMotionEntry &entry = decoded.polygons[i];
        const auto &p = entry.points;
        to = Room();
        // The index is enough for the comma here, as no polygon in the list is skipped.
        if (i != 0) {
            *to++ = ',';
        }
        to = Open<G::id_>(to);
        to = Num(to, entry.polygonId);
        to = Key<G::alert_>(to);
        to = Num(to, entry.alert != 0);
        to = Key<G::level_>(to);
        to = Num(to, entry.level);
        to = Key<G::points_>(to);
        to = Lit(to, "[");
        to = Num(to, p[0]);
        for (int k = 1; k < 8; ++k) {
            *to++ = ',';
            to = Num(to, p[k]);
        }
        to = Lit(to, "]}");
        Done(to);
    }
    Literal(std::string_view("]"));
    if (withTlv) {
        using E = shape::Element;
        Key<P::tlv_>();
        Literal(std::string_view("["));
        bool firstElement = true;
        (void)for_each_element(record.tlvData, record.tlvLength, [&](const TlvElement &element) {
            char *at = Room();
            if (!firstElement) {
                *at++ = ',';
            }
            at = Open<E::tag_>(at);
            at = Num(at, element.tag);
            at = Key<E::length_>(at);
            at = Num(at, element.length);
            at = Key<E::bitShift_>(at);
            at = Num(at, element.bitShift);
            at = Key<E::value_>(at);
            at = Lit(at, "\"");
            Done(at);
            // The value is appended straight to out_, after Done, because its length varies with
            // the element while a piece from Room has limited space. Each byte becomes two digits,
            // high half first: 0A FF gives 0aff. A null value leaves an empty string, though the
            // length above is still printed.
            static constexpr char kDigits[] = "0123456789abcdef";
            for (size_t i = 0; element.value != nullptr && i < element.length; ++i) {
                out_.push_back(kDigits[element.value[i] >> 4]);
                out_.push_back(kDigits[element.value[i] & 0xF]);
            }
            Literal(std::string_view("\"}"));
            firstElement = false;
            return true;
        });
        Literal(std::string_view("]"));
    }
    (void)packet;
}

void JsonLines::Audio(const recording::Packet &packet, const recording::DecodedPacket &decoded) {
    const PacketInfo &base = decoded.record.base;
    std::array<uint32_t, 256> sizes;
    Zorvel_GetEveryAudioInfo(packet.prefix.data(), sizes.data());
    using A = shape::Audio;
    char *to = Room();
    to = Key<P::audio_>(to);
    to = Open<A::frameCount_>(to);
    to = Num(to, base.frameCount);
    to = Key<A::frameSizes_>(to);
    to = Lit(to, "[");
    // Both limits matter: frameCount says how many sizes the packet has, and the array holds 256
    // at most. The frame count printed above is not capped, so it can be larger than the list.
    for (uint32_t i = 0; i < base.frameCount && i < sizes.size(); ++i) {
        if (i > 0) {
            *to++ = ',';
        }
        to = Num(to, sizes[i]);
        // With 40 frames the first piece ends after index 31 and the second takes the other 8
        // sizes; the comma before index 32 opens the new piece.
        if (i % 32 == 31) {  // 256 sizes need more than one piece's room
            Done(to);
            to = Room();
        }
    }
    to = Lit(to, "]");
    to = Key<A::sameFrameSize_>(to);
    to = Num(to, base.sameFrameSize != 0);
    to = Key<A::sampleRate_>(to);
    to = Num(to, base.sampleRate);
    to = Key<A::channels_>(to);
    to = Num(to, base.channels);
    to = Key<A::extraValue_>(to);
    if (packet.prefix[20] & 0x20) {  // the block carries an extra value
        const AudioExtInfo extra = ZorvelReadAudioExt(&base);
        to = Num(to, extra.audioExtValue);
        to = Key<A::extraFlag_>(to);
        to = Num(to, extra.audioExtFlag);
    } else {
        // Both keys are written even without the extra value, so every audio object has the same
        // members.
        to = Lit(to, "null");
        to = Key<A::extraFlag_>(to);
        to = Lit(to, "null");
    }
    to = Lit(to, "}");
    Done(to);
}

void JsonLines::Document(const recording::Packet &packet, const recording::DecodedPacket &decoded, size_t limit) {
    const PacketInfo &base = decoded.record.base;
    const uint64_t start = base.headerLength;
    // Summed in 64 bits, so a large payload length can't wrap. With a header of 20, a payload of
    // 100 and 80 bytes available, end is 120 and held is 80: 60 payload bytes are passed on, and
    // the document counts as cut.
    const uint64_t end = start + base.payloadLength;
    const size_t held = packet.available < end ? packet.available : static_cast<size_t>(end);
    bool cut = false;
    // Cleared before the test below, since a packet with no payload bytes held skips the call and
    // would otherwise print the previous document.
    document_.clear();
    if (start < held) {
        recording::DocumentText(packet.bytes + start, held - static_cast<size_t>(start), limit, document_, cut);
    }
    Key<P::document_>();
    Quoted(document_);
    Key<P::documentCut_>();
    // True for either kind of loss: DocumentText reported a cut, or the payload itself is not all
    // there.
    Literal(std::string_view((cut || held < end) ? "true" : "false"));
}

void JsonLines::Packet(const recording::Packet &packet, const recording::DecodedPacket &decoded,
                       const LineOptions &options) {
    // A failed parse gets a short object of its own and returns early, so nothing below reads a
    // record that was not filled.
    if (decoded.status != ZORVEL_OK) {
        using M = shape::Malformed;
        Open<M::offset_>();
        Put(FMT_COMPILE("{}"), packet.offset);
        Key<M::length_>();
        Put(FMT_COMPILE("{}"), packet.lengthWord);
        // The code lies in bytes 4 to 7, so a shorter prefix leaves the key out instead of showing
        // part of a code.
        if (packet.prefixSize >= 8) {
            Key<M::codec_>();
            Quoted(recording::CodecCode(packet));
        }
        Key<M::reason_>();
        Quoted(Zorvel_ReasonName(decoded.reason));
        Key<M::error_>();
        Quoted(Zorvel_ReasonText(decoded.reason));
        if (packet.isPrefix()) {
            Key<M::prefix_>();
            Literal(std::string_view("true"));
        }
        End(options);
        return;
    }
    Open<P::offset_>();
    Put(FMT_COMPILE("{}"), packet.offset);
    const PacketInfoV3 &record = decoded.record;
    const PacketInfo &base = record.base;
    const uint32_t codeBytes = (uint32_t{packet.prefix[4]} << 24) | (uint32_t{packet.prefix[5]} << 16) |
                               (uint32_t{packet.prefix[6]} << 8) | packet.prefix[7];
    // The raw code bytes are compared as well as the type, because the kept text shows both. The
    // class is in that text but not in the test, so this relies on a codec type having only one
    // class.
    if (!codecKnown_ || codecBytes_ != codeBytes || codecType_ != base.codecType) {
        codecKnown_ = true;
        codecBytes_ = codeBytes;
        codecType_ = base.codecType;
        // Built once a run in the line's own buffer, then kept.
        const size_t from = out_.size();
        char code[17];
        Key<P::codec_>();
        Quoted(std::string_view(code, recording::CodecCode(packet, code)));
        Key<P::codecType_>();
        Put(FMT_COMPILE("{}"), base.codecType);
        Key<P::codecName_>();
        Quoted(Zorvel_CodecName(base.codecType));
        Key<P::class_>();
        Quoted(Zorvel_MediaClassName(decoded.mediaClass));
        codecPart_.assign(out_.data() + from, out_.size() - from);
    } else {
        Literal(codecPart_);
    }
    char *to = Room();
    to = Key<P::headerLength_>(to);
    to = Num(to, base.headerLength);
    to = Key<P::payloadLength_>(to);
    to = Num(to, base.payloadLength);
    if (packet.isPrefix()) {
        to = Key<P::prefix_>(to);  // larger than --max-packet: only its leading bytes were kept
        to = Lit(to, "true");
    }
    // Packets that follow each other within one second share the formatted text; only a new second
    // is formatted again.
    if (isoSecond_ != decoded.time.utc) {
        isoSecond_ = decoded.time.utc;
        choices::FormatIsoUtc(decoded.time.utc, iso_);
    }
    using T = shape::Timestamp;
    to = Key<P::timestamp_>(to);
    to = Open<T::packet_>(to);
    to = Num(to, decoded.packetTimestamp);
    to = Key<T::packetIsLocal_>(to);
    to = Num(to, decoded.packetIsLocal);
    to = Key<T::local_>(to);
    to = Num(to, decoded.time.local);
    to = Key<T::utc_>(to);
    to = Num(to, decoded.time.utc);
    to = Key<T::utcIso_>(to);
    *to++ = '"';
    // Copies exactly 20 characters without looking for a terminator, so FormatIsoUtc has to fill
    // that many.
    std::memcpy(to, iso_, 20);
    to += 20;
    *to++ = '"';
    to = Key<T::milliseconds_>(to);
    to = Num(to, base.milliseconds);
    Done(to);
    to = Room();
    using Z = shape::TimeZone;
    const bool host = !record.timeZoneFromPacket;
    // Closes the timestamp object in a fresh piece, which keeps the fixed members of a packet from
    // all having to fit into one Room.
    to = Lit(to, "}");
    to = Key<P::timeZone_>(to);
    to = Open<Z::source_>(to);
    to = host ? Lit(to, shape::kQuoted<shape::kHostZone>) : Lit(to, shape::kQuoted<shape::kPacketZone>);
    to = Key<Z::utcOffset_>(to);
    to = Num(to, decoded.time.utcOffset);
    to = Key<Z::dst_>(to);
    to = Num(to, decoded.time.dstBias != 0);
    to = Key<Z::dstBias_>(to);
    to = Num(to, decoded.time.dstBias);
    // The rule tells by which date the host's zone was applied, so it is left out when the zone
    // came from the packet.
    if (host) {
        to = Key<Z::rule_>(to);
        to = decoded.rule == ZoneRule::packet_date ? Lit(to, shape::kQuoted<shape::kPacketDateRule>)
                                                   : Lit(to, shape::kQuoted<shape::kNowRule>);
    }
    to = Lit(to, "}");
    to = Key<P::byte8High_>(to);
    to = Num(to, base.byte8High);
    to = Key<P::byte8Low_>(to);
    to = Num(to, base.byte8Low);
    to = Key<P::byte10Bit4_>(to);
    to = Num(to, base.byte10Bit4);
    to = Key<P::ioStatus_>(to);
    to = Num(to, base.ioStatus);
    // From the payload bytes held (a prefix's may end before its first slice).
    const size_t payloadEnd = std::min<size_t>(packet.available, size_t{base.headerLength} + base.payloadLength);
    const std::optional<bool> key =
        payloadEnd > base.headerLength
            ? recording::IsKeyFrame(base.codecType, {packet.bytes + base.headerLength, payloadEnd - base.headerLength})
            : recording::IsKeyFrame(base.codecType, {});
    to = Key<P::keyFrame_>(to);
    // Three outcomes: an empty optional prints null, which is kept apart from a definite false.
    to = !key ? Lit(to, "null") : *key ? Lit(to, "true") : Lit(to, "false");
    Done(to);
    // The members added here go into the object opened at the top. Any other class adds nothing,
    // and the line ends with the common members.
    switch (decoded.mediaClass) {
        case ZORVEL_MEDIA_VIDEO: Video(packet, decoded, options.tlv); break;
        case ZORVEL_MEDIA_AUDIO: Audio(packet, decoded); break;
        case ZORVEL_MEDIA_METADATA: Document(packet, decoded, options.documentLimit); break;
        default: break;
    }
    End(options);
}

void JsonLines::Skipped(uint64_t offset, uint64_t size, int32_t reason, const LineOptions &options) {
    using S = shape::Skipped;
    char *to = Room();
    to = Open<S::offset_>(to);
    to = Num(to, offset);
    to = Key<S::skipped_>(to);
    to = Num(to, size);
    Done(to);
    // Without a known reason both keys are left out, not written as null.
    if (reason != ZORVEL_REASON_NONE) {
        Key<S::reason_>();
        Quoted(Zorvel_ReasonName(reason));
        Key<S::error_>();
        Quoted(Zorvel_ReasonText(reason));
    }
    End(options);
}

// Present and missing are written as the caller gives them; nothing here checks that they add up
// to the packet's size.
void JsonLines::Truncated(uint64_t offset, uint64_t present, uint64_t missing, const LineOptions &options) {
    using T = shape::Truncated;
    char *to = Room();
    to = Open<T::offset_>(to);
    to = Num(to, offset);
    to = Key<T::truncated_>(to);
    to = Lit(to, "true");
    to = Key<T::present_>(to);
    to = Num(to, present);
    to = Key<T::missing_>(to);
    to = Num(to, missing);
    Done(to);
    End(options);
}

void JsonLines::Damaged(uint64_t offset, uint64_t covered, uint64_t claimed, const LineOptions &options) {
    using D = shape::Damaged;
    char *to = Room();
    to = Open<D::offset_>(to);
    to = Num(to, offset);
    to = Key<D::damaged_>(to);
    to = Lit(to, "true");
    to = Key<D::covered_>(to);
    to = Num(to, covered);
    to = Key<D::claimed_>(to);
    to = Num(to, claimed);
    Done(to);
    Key<D::error_>();
    // The error text is the same for each damaged packet, as the numbers before it carry the
    // details.
    Quoted(shape::kDamagedError);
    End(options);
}

}  // namespace zorvel::inspect
