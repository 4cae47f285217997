// Which packets the inspector shows and counts: the packet choices it shares
// with the other tools (--class, --codec, --since, --until) and its own
// --alerts. Damage lines are not packets: see DamageWindow in event_handler.
#pragma once

#include "packet_choices.h"
#include "packet_decode.h"

namespace zorvel::inspect {

struct PacketFilter {
    choices::PacketChoices choices;
    bool alertsOnly = false;

    // A filter on a property passes only packets that have it: a malformed
    // packet has no class, codec, time or alert, so any filter hides it
    // (the inspector dates it into a time window, as it dates damage lines).
    bool Any() const { return choices.Any() || alertsOnly; }
    // A time window is all that is chosen.
    bool OnlyWindow() const { return choices.HasWindow() && choices.classes.empty() && choices.codecs.empty() && !alertsOnly; }
    bool Passes(const DecodedPacket &decoded) const;
};

}  // namespace zorvel::inspect
