#include "stream_summary.h"

#include <algorithm>

#include "utc_time.h"

namespace zorvel::inspect {

void StreamSummary::AddPacket(const Packet &packet, const DecodedPacket &decoded) {
    const uint64_t size = packet.size();
    all_.packets += 1;
    all_.bytes += size;
    if (decoded.status != ZORVEL_OK) {
        malformed_.packets += 1;
        malformed_.bytes += size;
        return;
    }
    const uint8_t *bytes = packet.prefix.data() + 4;
    const uint32_t code = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                          (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
    CodecTally *codec = nullptr;
    for (CodecTally &known : byCodec_) {
        if (known.code == code) {
            codec = &known;
            break;
        }
    }
    if (codec == nullptr) {
        codec = &byCodec_.emplace_back(CodecTally{
            code, CodecCode(packet), std::string(Zorvel_MediaClassName(decoded.mediaClass)), {}});
    }
    codec->tally.packets += 1;
    codec->tally.bytes += size;
    if (!firstUtc_) {
        firstUtc_ = decoded.time.utc;
    }
    lastUtc_ = decoded.time.utc;
}

void StreamSummary::Merge(const StreamSummary &later) {
    for (auto [mine, theirs] : {std::pair{&all_, &later.all_}, std::pair{&malformed_, &later.malformed_}}) {
        mine->packets += theirs->packets;
        mine->bytes += theirs->bytes;
    }
    for (const CodecTally &codec : later.byCodec_) {
        auto known = std::find_if(byCodec_.begin(), byCodec_.end(),
                                  [&](const CodecTally &tally) { return tally.code == codec.code; });
        if (known == byCodec_.end()) {
            byCodec_.push_back(codec);
        } else {
            known->tally.packets += codec.tally.packets;
            known->tally.bytes += codec.tally.bytes;
        }
    }
    if (!firstUtc_) {
        firstUtc_ = later.firstUtc_;
    }
    if (later.lastUtc_) {
        lastUtc_ = later.lastUtc_;
    }
    for (const Json &record : later.skipped_) {
        skipped_.push_back(record);
    }
    for (const Json &record : later.truncated_) {
        truncated_.push_back(record);
    }
}

void StreamSummary::AddSkipped(const std::string &input, uint64_t offset, uint64_t size, int32_t reason) {
    Json record = {{"input", input}, {"offset", offset}, {"skipped", size}};
    if (reason != ZORVEL_REASON_NONE) {
        record["reason"] = Zorvel_ReasonName(reason);
    }
    skipped_.push_back(std::move(record));
}

void StreamSummary::AddTruncation(const std::string &input, uint64_t offset, uint64_t missing) {
    truncated_.push_back({{"input", input}, {"offset", offset}, {"missing", missing}});
}

Json StreamSummary::TallyJson(const Tally &tally) {
    return {{"packets", tally.packets}, {"bytes", tally.bytes}};
}

Json StreamSummary::ToJson() const {
    auto timestamp = [](const std::optional<uint32_t> &utc) -> Json {
        if (!utc) {
            return nullptr;
        }
        return {{"utc", *utc}, {"utcIso", IsoUtc(*utc)}};
    };
    std::map<std::string, Tally> codecTallies, classTallies;  // sorted by name
    for (const CodecTally &codec : byCodec_) {
        for (Tally *tally : {&codecTallies[codec.name], &classTallies[codec.media]}) {
            tally->packets += codec.tally.packets;
            tally->bytes += codec.tally.bytes;
        }
    }
    Json codecs = Json::object();
    for (const auto &[name, tally] : codecTallies) {
        codecs[name] = TallyJson(tally);
    }
    Json classes = Json::object();
    for (const auto &[name, tally] : classTallies) {
        classes[name] = TallyJson(tally);
    }
    return {{"packets", all_.packets},     {"bytes", all_.bytes},
            {"malformed", TallyJson(malformed_)}, {"byCodec", codecs},
            {"byClass", classes},          {"firstTimestamp", timestamp(firstUtc_)},
            {"lastTimestamp", timestamp(lastUtc_)}, {"skipped", skipped_},
            {"truncated", truncated_}};
}

std::string StreamSummary::ToText() const {
    const Json summary = ToJson();
    std::string out = "packets: " + summary["packets"].dump() + " (" + summary["bytes"].dump() +
                      " bytes), malformed: " + summary["malformed"]["packets"].dump() + " (" +
                      summary["malformed"]["bytes"].dump() + " bytes)\n";
    const std::pair<const char *, const char *> groups[] = {{"byClass", "class"}, {"byCodec", "codec"}};
    for (const auto &[key, label] : groups) {
        for (const auto &[name, tally] : summary[key].items()) {
            out += std::string("  ") + label + " " + name + ": " + tally["packets"].dump() + " packets, " +
                   tally["bytes"].dump() + " bytes\n";
        }
    }
    const std::pair<const char *, const char *> ends[] = {{"firstTimestamp", "first"}, {"lastTimestamp", "last"}};
    for (const auto &[key, label] : ends) {
        const Json &time = summary[key];
        out += std::string(label) + " timestamp: " +
               (time.is_null() ? std::string("none") :
                                 time["utc"].dump() + " (" + time["utcIso"].get<std::string>() + ")") +
               "\n";
    }
    for (const Json &cut : summary["truncated"]) {
        out += "truncated: " + cut["input"].get<std::string>() + " at offset " + cut["offset"].dump() +
               ", " + cut["missing"].dump() + " bytes missing\n";
    }
    return out;
}

}  // namespace zorvel::inspect
