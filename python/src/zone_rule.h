// Which extended parse judges a packet's time zone: the three rules a
// caller chooses by name ("packet-date", "now", "packet").
#pragma once

#include <cstdint>
#include <string_view>

#include <zorvel.h>
#include <zorvel.hpp>

namespace zorvel::python {

// The library's own enum (zorvel.hpp): now, packet_date, packet.
using zorvel::ZoneRule;

// False for a name that is none of the three.
inline bool ZoneRuleFromName(std::string_view name, ZoneRule &rule) {
    if (name == "packet-date") {
        rule = ZoneRule::packet_date;
    } else if (name == "now") {
        rule = ZoneRule::now;
    } else if (name == "packet") {
        rule = ZoneRule::packet;
    } else {
        return false;
    }
    return true;
}

inline const char *ZoneRuleName(ZoneRule rule) {
    switch (rule) {
        case ZoneRule::now: return "now";
        case ZoneRule::packet: return "packet";
        default: return "packet-date";
    }
}

}  // namespace zorvel::python
