// Which packets a tool works on: the media classes, codecs and window of UTC
// time a person chose (--class, --codec, --since, --until), read from their
// option values and matched against each packet. The inspector and the
// export tool share it, so the same words choose the same packets in both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::choices {

struct PacketChoices {
    std::vector<uint32_t> classes;        // ZORVEL_MEDIA_* values; empty: every class
    std::vector<uint32_t> codecs;         // CodecType values; empty: every codec
    std::optional<int64_t> since;         // first millisecond since 1970 chosen
    std::optional<int64_t> until;         // last millisecond since 1970 chosen

    // Each reads one option value and adds what it names, or returns what
    // is wrong with it ("" when nothing is) and changes nothing.
    //   class: "video", "audio" or "metadata", case ignored;
    //   codec: any code of the codec table, as CodecOfCode reads it ("PCMU"
    //          names CodecG711, as "G711" does; "aac" is "aac ");
    //   since, until: a time as ParseUtcInstant reads it; `since` keeps the
    //          packets at or after it, `until` those at or before it, to the
    //          millisecond. A window that ends before it starts is refused.
    std::string AddClass(std::string_view text);
    std::string AddCodec(std::string_view text);
    std::string SetSince(std::string_view text);
    std::string SetUntil(std::string_view text);

    // Something is chosen: a packet without a class, codec and time (one
    // that did not decode) is then left out.
    bool Any() const { return !classes.empty() || !codecs.empty() || HasWindow(); }
    bool HasWindow() const { return since.has_value() || until.has_value(); }

    // A decoded packet of codec `codecType` (its class follows from it) at
    // `utcSeconds` and `milliseconds` (above 999 read as 999) is chosen.
    bool Selects(uint32_t codecType, int64_t utcSeconds, uint32_t milliseconds) const;
    // `utcMilliseconds` lies inside the window (always, without one).
    bool InWindow(int64_t utcMilliseconds) const;
};

// A packet's time in milliseconds since 1970, as the window reads it.
inline int64_t PacketMilliseconds(int64_t utcSeconds, uint32_t milliseconds) {
    return utcSeconds * 1000 + (milliseconds > 999 ? 999 : milliseconds);
}

}  // namespace zorvel::choices
