// Which decoded packets a tool works on: the packet choices every tool shares
// (--class, --codec, --since, --until) and the inspector's own --alerts. Damage lines are not packets: see DamageWindow in event_handler.
#pragma once

#include "packet_choices.h"
#include "packet_decode.h"

namespace zorvel::choices {

struct PacketFilter {
    PacketChoices choices;
    bool alertsOnly = false;

    // A filter on a property passes only packets that have it: a malformed
    // packet has no class, codec, time or alert, so any filter hides it
    // (the inspector dates it into a time window, as it dates damage lines).
    bool Any() const { return choices.Any() || alertsOnly; }
    // A time window is all that is chosen.
    bool OnlyWindow() const { return choices.HasWindow() && choices.classes.empty() && choices.codecs.empty() && !alertsOnly; }
    bool Passes(const recording::DecodedPacket &decoded) const;
};

}  // namespace zorvel::choices
