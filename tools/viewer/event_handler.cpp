/*
 * Turns the reader's events into output and totals: packets become records, while skipped,
 * truncated and damaged ranges become damage lines with a message. Everything is gathered in order
 * and written only by WriteTo, which can date early damage from the totals that came before. When
 * totals are asked for, a packet is held until the next event, since that event may correct its
 * size; `last_` links such an event to its packet by offset.
 */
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
    // A packet that failed to decode carries only offset, size and reason; the other facts keep
    // their defaults.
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
    // The temperature alert counts only on video packets, unlike the alerts around it.
    facts.temperatureAlert = facts.videoFrame && decoded.TemperatureAlert();
    facts.digitalOutputs = decoded.DigitalOutputAlert();
    return facts;
}

}  // namespace

// Seconds become whole milliseconds. Rounding matters: 1.005 * 1000 comes out just below 1005 in
// floating point, and a cast would give 1004.
Totals::Totals(const InspectOptions &options)
    : summary(std::llround(options.pauseSeconds * 1000)), timeline(std::llround(options.timelineSeconds * 1000)) {}

// `later` must follow this one in the input, as its last time replaces the one here; if it has
// none, the one here stands.
void Totals::Merge(const Totals &later) {
    summary.Merge(later.summary);
    timeline.Merge(later.timeline);
    if (later.lastDated.known) {
        lastDated = later.lastDated;
    }
}

// `tag` and `bytes` are kept as pointers and must outlive the handler. `bytes` may be null, in
// which case OnSkipped makes no diagnosis of its own.
EventHandler::EventHandler(const InspectOptions &options, uint32_t ordinal, std::string name,
                           const std::string *tag, const uint8_t *bytes, uint64_t size)
    : options_(options), name_(std::move(name)), input_(bytes), inputSize_(size), ordinal_(ordinal),
      totals_(options) {
    lineOptions_.tlv = options.tlv;
    lineOptions_.documentLimit = options.documentLimit;
    lineOptions_.input = tag;
    totals_.summary.StartInput(ordinal, name_);
}

// Builds the text form by parsing the JSON line again, so both formats come from one record. In
// text format json_ is emptied after each record, so clearing all of it drops no earlier line.
void EventHandler::TextLine(size_t from) {
    const std::string_view line = json_.View().substr(from);
    text_ += RecordText(Json::parse(line.begin(), line.end()));
    json_.Clear();
}

// Adds the held packet once. Every event calls this before adding its own count, which keeps the
// totals in input order.
void EventHandler::CountHeld() {
    if (heldWaiting_) {
        heldWaiting_ = false;
        totals_.summary.AddPacket(held_);
        totals_.timeline.AddPacket(held_);
    }
}

// Gives the packet the size it really covered: one that claimed 5000 bytes and covers 1200 counts
// as 1200. Must run before CountHeld, which passes the facts on. A packet that waits in done_ for
// its date is not held, so its facts are corrected there.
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

// The last packet may have no event after it to release it, so it is counted here.
Totals &EventHandler::Counted() {
    CountHeld();
    return totals_;
}

void EventHandler::OnPacket(uint64_t offset, const uint8_t *bytes, size_t available) {
    CountHeld();
    packet_.Assign(offset, bytes, available);
    Decode(packet_, options_.rule, decoded_);
    const bool decoded = decoded_.status == ZORVEL_OK;
    if (decoded) {
        // Noted before the filter is asked: a packet that is not shown still dates the damage
        // after it.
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
        // Shown::later counts as chosen for now; WriteTo settles it.
        chosen = shown != Shown::no;
    }
    // Kept for packets not chosen as well, so that a later mark on the same packet shares its
    // fate.
    last_ = Last{true, offset, decoded, chosen};
    if (!chosen) {
        return;
    }
    // Only a malformed packet under a time window, with no time known yet, comes here. Its line
    // goes to damageLine_, not json_, so that WriteTo can still leave it out.
    if (shown == Shown::later) {
        if (!options_.Totals()) {
            damageLine_.Packet(packet_, decoded_, lineOptions_);
        }
        Damage(shown, nullptr, "");
        // Marks the piece as a packet, so that WriteTo adds these facts and does not call the null
        // count function.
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
    // Damage has no time of its own and takes that of the last decoded packet.
    if (totals_.lastDated.known) {
        return options_.filter.choices.InWindow(totals_.lastDated.milliseconds) ? Shown::yes : Shown::no;
    }
    return Shown::later;  // by the time before this handler's bytes, at WriteTo
}

// Closes a piece: the output gathered so far goes in front of the damage line, which keeps the
// order. `count` runs now for yes, is kept for later, and is dropped for no, so it may be null
// only with Shown::later.
void EventHandler::Damage(Shown shown, Count count, const std::string &message) {
    damaged_ = true;
    Piece piece;
    piece.out = options_.format == Format::text ? std::move(text_) : std::string(json_.View());
    // A string that was moved from has no specified content, so it is emptied before it is used
    // again.
    text_.clear();
    json_.Clear();
    if (!options_.Totals()) {
        const std::string_view line = damageLine_.View();
        piece.line = options_.format == Format::text ? RecordText(Json::parse(line.begin(), line.end()))
                                                     : std::string(line);
    }
    damageLine_.Clear();
    piece.err = message.empty() ? "" : "zorvel-inspect: " + name_ + ": " + message + "\n";
    piece.shown = shown;
    if (shown == Shown::yes) {
        count(totals_);
    } else if (shown == Shown::later) {
        piece.count = std::move(count);
    }
    done_.push_back(std::move(piece));
}

void EventHandler::OnSkipped(uint64_t offset, uint64_t size, int32_t reason) {
    CountHeld();
    // Why no packet starts there: the reader's diagnosis, or the library's
    // of the bytes at offset when the input is in memory.
    if (reason == ZORVEL_REASON_NONE && input_ != nullptr && offset < inputSize_) {
        reason = Zorvel_DiagnosePacket(input_ + offset, static_cast<size_t>(inputSize_ - offset));
        // A negative result is not a reason to print, so the message goes without one.
        reason = reason < 0 ? ZORVEL_REASON_NONE : reason;
    }
    std::string message = "skipped " + std::to_string(size) + (size == 1 ? " byte" : " bytes") + " at offset " +
                          std::to_string(offset);
    if (reason != ZORVEL_REASON_NONE) {
        message += std::string(": ") + Zorvel_ReasonText(reason);
    }
    damageLine_.Skipped(offset, size, reason, lineOptions_);
    // Captured by value, because the function may run only in WriteTo, long after this call.
    Damage(DamageShown(), [=](Totals &totals) { totals.summary.AddSkipped(SkippedRange{offset, size, reason}); },
           message);
}

void EventHandler::OnTruncated(uint64_t offset, uint64_t present, uint64_t missing) {
    // The end of a packet handed out as a prefix: it covered only what the input held.
    const bool ofLast = last_.present && last_.offset == offset;
    CorrectLast(ofLast, present);
    CountHeld();
    damageLine_.Truncated(offset, present, missing, lineOptions_);
    // If the packet decoded, its end is shown only if the packet was; otherwise it is dated like
    // other damage.
    const Shown shown = ofLast && last_.decoded ? (last_.chosen ? Shown::yes : Shown::no) : DamageShown();
    Damage(shown,
           [=](Totals &totals) { totals.summary.AddTruncated(TruncatedEnd{offset, present, missing}); },
           "truncated packet at offset " + std::to_string(offset) + ": " + std::to_string(missing) +
               " bytes missing");
}

void EventHandler::OnDamaged(uint64_t offset, uint64_t covered, uint64_t claimed) {
    const bool ofLast = last_.present && last_.offset == offset;
    CorrectLast(ofLast, covered);
    CountHeld();
    damageLine_.Damaged(offset, covered, claimed, lineOptions_);
    // The mark of a packet that decoded goes where the packet went.
    const Shown shown = ofLast && last_.decoded ? (last_.chosen ? Shown::yes : Shown::no) : DamageShown();
    Damage(shown,
           [=](Totals &totals) { totals.summary.AddDamaged(DamagedPacket{offset, covered, claimed}); },
           "damaged packet at offset " + std::to_string(offset) + ": it covers " + std::to_string(covered) +
               " bytes, its length word claimed " + std::to_string(claimed));
}

// Bytes waiting for `out`, including lines WriteTo may yet leave out; messages for `err` are not
// counted.
size_t EventHandler::Pending() const {
    size_t size = json_.Size() + text_.size();
    for (const Piece &piece : done_) {
        size += piece.out.size() + piece.line.size();
    }
    return size;
}

// `before` holds the totals of what precedes this handler's bytes, or is null. Pieces that waited
// for a date are counted here, so the totals are complete only afterwards.
void EventHandler::WriteTo(std::FILE *out, std::FILE *err, const Totals *before) {
    for (Piece &piece : done_) {
        std::fwrite(piece.out.data(), 1, piece.out.size(), out);
        if (piece.shown == Shown::later) {
            // Damage before this handler's first packet with a time: dated
            // by the last one before its bytes, shown when there was none.
            const bool dated = before != nullptr && before->lastDated.known && before->lastDated.input == ordinal_;
            // The time must come from the same input: the last time of input 1 says nothing about
            // damage at the start of input 2.
            piece.shown = !dated || options_.filter.choices.InWindow(before->lastDated.milliseconds) ? Shown::yes
                                                                                                       : Shown::no;
            // A packet goes into both summary and timeline, as in CountHeld; other damage runs the
            // function kept for it.
            if (piece.shown == Shown::yes && piece.packet) {
                totals_.summary.AddPacket(piece.facts);
                totals_.timeline.AddPacket(piece.facts);
            } else if (piece.shown == Shown::yes) {
                piece.count(totals_);
            }
        }
        if (piece.shown == Shown::yes) {
            std::fwrite(piece.line.data(), 1, piece.line.size(), out);
            std::fflush(out);  // every line before the message comes first
            std::fputs(piece.err.c_str(), err);
        }
    }
    done_.clear();
    // What came after the last damage is in no piece yet and goes out last.
    const std::string_view rest = options_.format == Format::text ? std::string_view(text_) : json_.View();
    std::fwrite(rest.data(), 1, rest.size(), out);
    text_.clear();
    json_.Clear();
}

}  // namespace zorvel::inspect
