#include "event_handler.h"

#include <cmath>

#include "packet_text.h"

namespace zorvel::inspect {
namespace {

// What the totals take of a packet, from its decode (the inspector's time rule applied).
PacketFacts FactsOf(const Packet &packet, const DecodedPacket &decoded) {
    PacketFacts facts;
    facts.offset = packet.offset;
    facts.size = packet.size();
    facts.reason = decoded.status == ZORVEL_OK ? ZORVEL_REASON_NONE : decoded.reason;
    if (decoded.status != ZORVEL_OK) {
        return facts;
    }
    const PacketInfo &base = decoded.record.base;
    facts.mediaClass = decoded.mediaClass;
    facts.codecType = base.codecType;
    for (int i = 0; i < 4; ++i) {
        facts.code[i] = packet.prefix[4 + i];
    }
    facts.timeKnown = true;
    facts.utc = decoded.time.utc;
    facts.milliseconds = base.milliseconds;
    facts.videoFrame = decoded.mediaClass == ZORVEL_MEDIA_VIDEO;
    facts.windowAlert = decoded.WindowAlert();
    facts.polygonAlert = decoded.PolygonAlert();
    facts.temperatureAlert = facts.videoFrame && decoded.TemperatureAlert();
    facts.digitalOutputs = decoded.DigitalOutputAlert();
    return facts;
}

}  // namespace

Totals::Totals(const InspectOptions &options)
    : summary(std::llround(options.pauseSeconds * 1000)), timeline(std::llround(options.timelineSeconds * 1000)) {}

void Totals::Merge(const Totals &later) {
    summary.Merge(later.summary);
    timeline.Merge(later.timeline);
}

EventHandler::EventHandler(const InspectOptions &options, uint32_t ordinal, std::string name,
                           const std::string *tag, const uint8_t *bytes, uint64_t size)
    : options_(options), name_(std::move(name)), input_(bytes), inputSize_(size), totals_(options) {
    lineOptions_.tlv = options.tlv;
    lineOptions_.documentLimit = options.documentLimit;
    lineOptions_.input = tag;
    totals_.summary.StartInput(ordinal, name_);
}

void EventHandler::TextLine(size_t from) {
    const std::string_view line = json_.View().substr(from);
    text_ += RecordText(Json::parse(line.begin(), line.end()));
    json_.Clear();
}

void EventHandler::OnPacket(uint64_t offset, const uint8_t *bytes, size_t available) {
    packet_.Assign(offset, bytes, available);
    Decode(packet_, options_.rule, decoded_);
    if (!options_.filter.Passes(decoded_)) {
        return;
    }
    if (decoded_.status != ZORVEL_OK) {
        damaged_ = true;
    }
    if (options_.Totals()) {
        const PacketFacts facts = FactsOf(packet_, decoded_);
        totals_.summary.AddPacket(facts);
        totals_.timeline.AddPacket(facts);
        return;
    }
    const size_t before = json_.Size();
    json_.Packet(packet_, decoded_, lineOptions_);
    if (options_.format == Format::text) {
        TextLine(before);
    }
}

void EventHandler::Message(const std::string &text) {
    Piece piece;
    piece.out = options_.format == Format::text ? std::move(text_) : std::string(json_.View());
    piece.err = "zorvel-inspect: " + name_ + ": " + text + "\n";
    text_.clear();
    json_.Clear();
    done_.push_back(std::move(piece));
}

void EventHandler::OnSkipped(uint64_t offset, uint64_t size) {
    damaged_ = true;
    // Why no packet starts there, as the library tells it for those bytes.
    int32_t reason = ZORVEL_REASON_NONE;
    if (input_ != nullptr && offset < inputSize_) {
        reason = Zorvel_DiagnosePacket(input_ + offset, static_cast<size_t>(inputSize_ - offset));
        reason = reason < 0 ? ZORVEL_REASON_NONE : reason;
    }
    totals_.summary.AddSkipped(SkippedRange{offset, size, reason});
    std::string message = "skipped " + std::to_string(size) + (size == 1 ? " byte" : " bytes") + " at offset " +
                          std::to_string(offset);
    if (reason != ZORVEL_REASON_NONE) {
        message += std::string(": ") + Zorvel_ReasonText(reason);
    }
    if (!options_.Totals()) {
        const size_t before = json_.Size();
        json_.Skipped(offset, size, reason, lineOptions_);
        if (options_.format == Format::text) {
            TextLine(before);
        }
    }
    Message(message);
}

void EventHandler::OnTruncated(uint64_t offset, uint64_t present, uint64_t missing) {
    damaged_ = true;
    totals_.summary.AddTruncated(TruncatedEnd{offset, present, missing});
    if (!options_.Totals()) {
        const size_t before = json_.Size();
        json_.Truncated(offset, present, missing, lineOptions_);
        if (options_.format == Format::text) {
            TextLine(before);
        }
    }
    Message("truncated packet at offset " + std::to_string(offset) + ": " + std::to_string(missing) +
            " bytes missing");
}

size_t EventHandler::Pending() const {
    size_t size = json_.Size() + text_.size();
    for (const Piece &piece : done_) {
        size += piece.out.size();
    }
    return size;
}

void EventHandler::WriteTo(std::FILE *out, std::FILE *err) {
    for (const Piece &piece : done_) {
        std::fwrite(piece.out.data(), 1, piece.out.size(), out);
        std::fflush(out);  // every line before the message comes first
        std::fputs(piece.err.c_str(), err);
    }
    done_.clear();
    const std::string_view rest = options_.format == Format::text ? std::string_view(text_) : json_.View();
    std::fwrite(rest.data(), 1, rest.size(), out);
    text_.clear();
    json_.Clear();
}

}  // namespace zorvel::inspect
