#include "event_handler.h"

#include <cmath>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "damage_sentences.h"
#include "packet_text.h"
#include "stop_signals.h"

namespace zorvel::inspect {
namespace {

// What the totals take of a packet, from its decode (the inspector's time rule applied).
PacketFacts FactsOf(const recording::Packet &packet, const recording::DecodedPacket &decoded) {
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
    if (later.lastDated.known) {
        lastDated = later.lastDated;
    }
}

EventHandler::EventHandler(const InspectOptions &options, uint32_t ordinal, std::string name,
                           const std::string *tag, const uint8_t *bytes, uint64_t size)
    : options_(options), name_(std::move(name)), input_(bytes), inputSize_(size), ordinal_(ordinal),
      totals_(options) {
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

void EventHandler::CountHeld() {
    if (heldWaiting_) {
        heldWaiting_ = false;
        totals_.summary.AddPacket(held_);
        totals_.timeline.AddPacket(held_);
    }
}

void EventHandler::CorrectLast(bool ofLast, uint64_t covered) {
    if (!ofLast) {
        return;
    }
    if (heldWaiting_) {
        held_.size = covered;
    } else if (!done_.empty() && done_.back().packet && done_.back().facts.offset == last_.offset) {
        done_.back().facts.size = covered;
    }
}

Totals &EventHandler::Counted() {
    CountHeld();
    return totals_;
}

void EventHandler::OnPacket(uint64_t offset, const uint8_t *bytes, size_t available) {
    CountHeld();
    packet_.Assign(offset, bytes, available);
    recording::Decode(packet_, options_.rule, decoded_);
    const bool decoded = decoded_.status == ZORVEL_OK;
    if (decoded) {
        totals_.lastDated = {true, ordinal_,
                             choices::PacketMilliseconds(decoded_.time.utc, decoded_.record.base.milliseconds)};
    } else {
        damaged_ = true;
    }
    bool chosen = options_.filter.Passes(decoded_);
    // A malformed packet has no class, codec or alert to choose it by, but
    // it is damage: a time window dates it as it dates damage lines.
    const Shown shown = !decoded && options_.filter.OnlyWindow() ? DamageShown() : Shown::yes;
    if (!decoded && options_.filter.OnlyWindow()) {
        chosen = shown != Shown::no;
    }
    last_ = Last{true, offset, decoded, chosen};
    if (!chosen) {
        return;
    }
    if (shown == Shown::later) {
        if (!options_.Totals()) {
            damageLine_.Packet(packet_, decoded_, lineOptions_);
        }
        message_.clear();
        Damage(shown, Count{});
        done_.back().packet = true;
        done_.back().facts = FactsOf(packet_, decoded_);
        return;
    }
    if (options_.Totals()) {
        // Held until the next event: a damaged or truncated one may say it
        // covered fewer bytes than it claimed.
        held_ = FactsOf(packet_, decoded_);
        heldWaiting_ = true;
        return;
    }
    const size_t before = json_.Size();
    json_.Packet(packet_, decoded_, lineOptions_);
    if (options_.format == Format::text) {
        TextLine(before);
    }
}

EventHandler::Shown EventHandler::DamageShown() const {
    if (!options_.filter.choices.HasWindow()) {
        return Shown::yes;
    }
    if (totals_.lastDated.known) {
        return options_.filter.choices.InWindow(totals_.lastDated.milliseconds) ? Shown::yes : Shown::no;
    }
    return Shown::later;  // by the time before this handler's bytes, at WriteTo
}

void EventHandler::Count::To(Totals &totals) const {
    switch (kind) {
        case Kind::none: break;
        case Kind::skipped:
            totals.summary.AddSkipped(SkippedRange{offset, size, static_cast<int32_t>(extra)});
            break;
        case Kind::truncated: totals.summary.AddTruncated(TruncatedEnd{offset, size, extra}); break;
        case Kind::damaged: totals.summary.AddDamaged(DamagedPacket{offset, size, extra}); break;
        case Kind::unseen:
            // A claim decided before its end, or one the input ended inside,
            // was never handed out: the damage line alone stands for it, and
            // its bytes are a packet's all the same.
            totals.summary.AddUnseenPacket(size);
            totals.summary.AddDamaged(DamagedPacket{offset, size, extra});
            break;
    }
}

std::string &EventHandler::Message() {
    message_.clear();
    message_ += "zorvel-inspect: ";
    message_ += name_;
    message_ += ": ";
    return message_;
}

void EventHandler::Damage(Shown shown, const Count &count) {
    damaged_ = true;
    if (shown == Shown::yes) {
        count.To(totals_);
    }
    if (!message_.empty()) {
        message_ += '\n';
    }
    const bool lines = !options_.Totals();
    // Without lines (--summary, --timeline) a damage line is only its
    // message: one shown after another that was shown joins its piece, so
    // that a stream of damage costs no piece, and no allocation, per event.
    if (!lines && shown != Shown::later) {
        if (shown == Shown::yes && !message_.empty()) {
            if (done_.empty() || done_.back().shown != Shown::yes || done_.back().packet) {
                done_.emplace_back();
            }
            done_.back().err += message_;
            doneSize_ += message_.size();
        }
        message_.clear();
        return;
    }
    Piece piece;
    piece.out = options_.format == Format::text ? std::move(text_) : std::string(json_.View());
    text_.clear();
    json_.Clear();
    if (lines && damageLine_.Size() > 0) {  // none for a line left out
        const std::string_view line = damageLine_.View();
        piece.line = options_.format == Format::text ? RecordText(Json::parse(line.begin(), line.end()))
                                                     : std::string(line);
    }
    damageLine_.Clear();
    piece.err = message_;
    message_.clear();
    piece.shown = shown;
    if (shown == Shown::later) {
        piece.count = count;
    }
    doneSize_ += piece.out.size() + piece.line.size() + piece.err.size();
    done_.push_back(std::move(piece));
}

void EventHandler::OnSkipped(uint64_t offset, uint64_t size, int32_t reason) {
    CountHeld();
    // Why no packet starts there: the reader's diagnosis, or the library's
    // of the bytes at offset when the input is in memory.
    if (reason == ZORVEL_REASON_NONE && input_ != nullptr && offset < inputSize_) {
        reason = Zorvel_DiagnosePacket(input_ + offset, static_cast<size_t>(inputSize_ - offset));
        reason = reason < 0 ? ZORVEL_REASON_NONE : reason;
    }
    const Shown shown = DamageShown();
    if (shown != Shown::no) {
        recording::AppendSkipped(Message(), offset, size, reason);
        if (!options_.Totals()) {
            damageLine_.Skipped(offset, size, reason, lineOptions_);
        }
    }
    Damage(shown, Count{Count::Kind::skipped, offset, size, static_cast<uint64_t>(reason)});
}

void EventHandler::OnTruncated(uint64_t offset, uint64_t present, uint64_t missing) {
    // The end of a packet handed out as a prefix: its claim did not stand,
    // and the bytes it held are the truncated end's, counted there once.
    const bool ofLast = last_.present && last_.offset == offset;
    CorrectLast(ofLast, 0);
    CountHeld();
    const Shown shown = ofLast && last_.decoded ? (last_.chosen ? Shown::yes : Shown::no) : DamageShown();
    if (shown != Shown::no) {
        recording::AppendTruncated(Message(), offset, missing);
        if (!options_.Totals()) {
            damageLine_.Truncated(offset, present, missing, lineOptions_);
        }
    }
    Damage(shown, Count{Count::Kind::truncated, offset, present, missing});
}

void EventHandler::OnDamaged(uint64_t offset, uint64_t covered, uint64_t claimed) {
    const bool ofLast = last_.present && last_.offset == offset;
    CorrectLast(ofLast, covered);
    CountHeld();
    const Shown shown = ofLast && last_.decoded ? (last_.chosen ? Shown::yes : Shown::no) : DamageShown();

    // The mark of a packet that decoded goes where the packet went.
    if (shown != Shown::no) {
        recording::AppendDamaged(Message(), offset, covered, claimed);
        if (!options_.Totals()) {
            damageLine_.Damaged(offset, covered, claimed, lineOptions_);
        }
    }
    Damage(shown, Count{ofLast ? Count::Kind::damaged : Count::Kind::unseen, offset, covered, claimed});
}

size_t EventHandler::Pending() const { return json_.Size() + text_.size() + doneSize_; }

void EventHandler::WriteTo(std::FILE *out, std::FILE *err, const Totals *before) {
    const recording::WritesHeld held;  // a stop signal waits for the output to be written
    for (Piece &piece : done_) {
        std::fwrite(piece.out.data(), 1, piece.out.size(), out);
        if (piece.shown == Shown::later) {
            // Damage before this handler's first packet with a time: dated
            // by the last one before its bytes, shown when there was none.
            const bool dated = before != nullptr && before->lastDated.known && before->lastDated.input == ordinal_;
            piece.shown = !dated || options_.filter.choices.InWindow(before->lastDated.milliseconds) ? Shown::yes
                                                                                                       : Shown::no;
            if (piece.shown == Shown::yes && piece.packet) {
                totals_.summary.AddPacket(piece.facts);
                totals_.timeline.AddPacket(piece.facts);
            } else if (piece.shown == Shown::yes) {
                piece.count.To(totals_);
            }
        }
        if (piece.shown == Shown::yes) {
            std::fwrite(piece.line.data(), 1, piece.line.size(), out);
            std::fflush(out);  // every line before the message comes first
            std::fputs(piece.err.c_str(), err);
        }
    }
    done_.clear();
    doneSize_ = 0;
    const std::string_view rest = options_.format == Format::text ? std::string_view(text_) : json_.View();
    std::fwrite(rest.data(), 1, rest.size(), out);
    text_.clear();
    json_.Clear();
}

}  // namespace zorvel::inspect
