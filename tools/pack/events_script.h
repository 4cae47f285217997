// The timed events of a recording made by zorvel-pack (--events FILE): the
// alert elements its video packets carry and the metadata documents it
// holds. The schema is docs/events-script.schema.json, explained in
// docs/events-script.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet_writer.h"

namespace zorvel::pack {

struct ScriptWindow {
    unsigned index = 0;  // 0 to 2
    zorvel::writer::Window window;
};

// Polygons one video packet carries at most: with three windows, the
// temperature and the outputs they fill its header's extension area (at most
// 1020 bytes) to 934 bytes.
inline constexpr size_t kMaxPolygonsAPacket = 50;

struct ScriptPolygon {
    uint8_t id = 0;
    bool alert = false;
    uint8_t level = 0;
    std::array<uint16_t, 8> points{};
};

// One event: from `from` up to (not including) `until`, milliseconds after
// the recording's start, every video packet carries its elements; a
// document is one metadata packet at `from`.
struct ScriptEvent {
    int64_t from = 0, until = 0;
    std::vector<ScriptWindow> windows;
    std::vector<ScriptPolygon> polygons;
    std::optional<bool> temperatureAlert;
    std::optional<uint32_t> outputs;
    std::optional<std::string> document;  // its text
    bool jsonDocument = false;            // "metj" (else "metx")
    int line = 0;                         // where the event starts in the script
};

struct EventsScript {
    std::vector<ScriptEvent> events;  // as the script lists them

    // What the video packets at `milliseconds` carry: windows (a later event
    // replaces an earlier one's window of the same index), polygons (all, up
    // to kMaxPolygonsAPacket, the first ones), temperature alert and outputs
    // (the last event that sets them).
    struct Elements {
        std::array<std::optional<zorvel::writer::Window>, 3> windows{};
        std::vector<ScriptPolygon> polygons;
        std::optional<bool> temperatureAlert;
        std::optional<uint32_t> outputs;
        bool Empty() const;
    };
    Elements At(int64_t milliseconds) const;
    // The documents, by time (stable for equal times).
    std::vector<const ScriptEvent *> Documents() const;
};

// Reads and checks a script. On a fault: nothing, and `error` names the
// file and line ("events.json:7: ...").
std::optional<EventsScript> ReadEventsScript(const std::string &path, std::string &error);

}  // namespace zorvel::pack
