#include "event_handler.h"

#include "packet_text.h"

namespace zorvel::inspect {

EventHandler::EventHandler(const InspectOptions &options, std::string name, const std::string *tag)
    : options_(options), name_(std::move(name)) {
    lineOptions_.tlv = options.tlv;
    lineOptions_.documentLimit = options.documentLimit;
    lineOptions_.input = tag;
}

void EventHandler::TextLine(std::string_view line) {
    const Json object = Json::parse(line.begin(), line.end());
    text_ += RecordText(object);
}

void EventHandler::OnPacket(uint64_t offset, const uint8_t *bytes, size_t available) {
    packet_.Assign(offset, bytes, available);
    Decode(packet_, options_.rule, zone_, decoded_);
    if (!options_.filter.Passes(decoded_)) {
        return;
    }
    if (decoded_.status != ZORVEL_OK) {
        damaged_ = true;
    }
    if (options_.summary) {
        summary_.AddPacket(packet_, decoded_);
        return;
    }
    const size_t before = json_.Size();
    json_.Packet(packet_, decoded_, lineOptions_);
    if (options_.format == Format::text) {
        TextLine(json_.View().substr(before));
        json_.Clear();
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

void EventHandler::OnSkipped(uint64_t offset, uint64_t size, int32_t reason) {
    damaged_ = true;
    summary_.AddSkipped(name_, offset, size, reason);
    std::string message = "skipped " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                          " at offset " + std::to_string(offset);
    if (reason != ZORVEL_REASON_NONE) {
        message += std::string(": ") + Zorvel_ReasonText(reason);
    }
    if (!options_.summary) {
        const size_t before = json_.Size();
        json_.Skipped(offset, size, reason, lineOptions_);
        if (options_.format == Format::text) {
            TextLine(json_.View().substr(before));
            json_.Clear();
        }
    }
    Message(message);
}

void EventHandler::OnTruncated(uint64_t offset, uint64_t present, uint64_t packetSize) {
    damaged_ = true;
    const uint64_t missing = packetSize > present ? packetSize - present : (present < 4 ? 4 - present : 0);
    summary_.AddTruncation(name_, offset, missing);
    if (!options_.summary) {
        const size_t before = json_.Size();
        json_.Truncated(offset, present, missing, lineOptions_);
        if (options_.format == Format::text) {
            TextLine(json_.View().substr(before));
            json_.Clear();
        }
    }
    Message("truncated packet at offset " + std::to_string(offset) + ": " + std::to_string(missing) +
            " bytes missing");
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
