/*
 * Turns a JSON script of timed events into checked structs and answers which elements hold at a
 * given millisecond. ReadEventsScript measures the nesting on the raw text, parses it, then walks
 * the parsed value from ScriptOf down to windows and polygons. A failed check throws a Refusal
 * with a JSON pointer, and a scan of the same text turns that pointer into a line for the error.
 * The order matters, since the recursive scan relies on the depth check and on text that parsed.
 * At and Documents then read the event list without changing it.
 */
#include "events_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_lines.h"

namespace zorvel::pack {
namespace {

using nlohmann::json;

// A refusal of the script, with the JSON pointer of the value refused.
struct Refusal {
    // Empty for the script as a whole, otherwise it starts with a slash, which LineOf relies on
    // when it cuts the pointer back.
    std::string pointer;
    std::string message;
};

// Rounds to the nearest millisecond: 1.2346 seconds give 1235. EventOf calls it after checking
// that the value is a number below 1e9, so the product stays far inside int64_t.
int64_t Milliseconds(const json &seconds) { return std::llround(seconds.get<double>() * 1000.0); }

// Abandons the reading at the first failed check, so code after a call may count on the condition.
// ReadEventsScript catches the Refusal.
void Need(bool condition, const std::string &pointer, const std::string &message) {
    if (!condition) {
        throw Refusal{pointer, message};
    }
}

// A whole number, also one written with a fraction of zero (80.0), as the
// schema's "integer" takes it.
uint32_t Integer(const json &value, const std::string &pointer, uint64_t low, uint64_t high, const char *what) {
    // Stays false for a value that is no number, so text or null ends in the same refusal as a
    // number out of range.
    bool whole = false;
    uint64_t number = 0;
    if (value.is_number_integer()) {
        // The sign is tested before the value is read as unsigned, where -1 would turn into a huge
        // number.
        whole = value.is_number_unsigned() || value.get<int64_t>() >= 0;
        number = whole ? value.get<uint64_t>() : 0;
    } else if (value.is_number_float()) {
        const double real = value.get<double>();
        // The upper bound comes before the cast, because casting a double beyond the target's
        // range is undefined. 80.0 passes as 80, while 80.5 fails since its floor is 80. An
        // integer too large for 64 bits also arrives here, as the parser stores it as a float.
        whole = real >= 0 && real <= 4294967295.0 && std::floor(real) == real;
        number = whole ? static_cast<uint64_t>(real) : 0;
    }
    Need(whole && number >= low && number <= high, pointer,
         std::string(what) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    // Loses nothing, since the callers pass a high of 0xFFFFFFFF or less.
    return static_cast<uint32_t>(number);
}

bool Boolean(const json &value, const std::string &pointer, const char *what) {
    Need(value.is_boolean(), pointer, std::string(what) + " must be true or false");
    return value.get<bool>();
}

// Runs first in each reader of an object, so later lookups by key have an object to look in.
// Refusing unknown keys turns a misspelt "untill" into an error, where the event would otherwise
// get the default length unnoticed.
void OnlyKeys(const json &object, const std::string &pointer, std::initializer_list<const char *> keys,
              const char *what) {
    Need(object.is_object(), pointer, std::string(what) + " must be an object");
    for (const auto &item : object.items()) {
        const std::string &key = item.key();
        Need(std::find_if(keys.begin(), keys.end(), [&](const char *k) { return key == k; }) != keys.end(),
             pointer + "/" + key, "unknown key \"" + key + "\" in " + what);
    }
}

ScriptWindow WindowOf(const json &value, const std::string &pointer) {
    OnlyKeys(value, pointer, {"window", "alert", "level", "rect"}, "a motion window");
    // The JSON library's const operator[] must not be asked for a missing key, so required keys
    // are tested before they are read.
    Need(value.contains("window") && value.contains("rect"), pointer, "a motion window needs \"window\" and \"rect\"");
    ScriptWindow out;
    // The limit of 2 keeps the index inside the three-element array that At writes to.
    out.index = Integer(value["window"], pointer + "/window", 0, 2, "\"window\"");
    out.window.alert = value.contains("alert") && Boolean(value["alert"], pointer + "/alert", "\"alert\"");
    out.window.level = value.contains("level")
                           ? static_cast<uint8_t>(Integer(value["level"], pointer + "/level", 0, 127, "\"level\""))
                           : 0;
    const json &rect = value["rect"];
    Need(rect.is_array() && rect.size() == 4, pointer + "/rect", "\"rect\" must be 4 numbers [x0, y0, x1, y1]");
    for (size_t i = 0; i < 4; ++i) {
        out.window.rect[i] = static_cast<uint16_t>(
            Integer(rect[i], pointer + "/rect/" + std::to_string(i), 0, 1023, "a window coordinate"));
    }
    return out;
}

// Works like WindowOf, except that polygons of one event may share an id, whereas EventOf refuses
// a repeated window index.
ScriptPolygon PolygonOf(const json &value, const std::string &pointer) {
    OnlyKeys(value, pointer, {"id", "alert", "level", "points"}, "a polygon");
    Need(value.contains("id") && value.contains("points"), pointer, "a polygon needs \"id\" and \"points\"");
    ScriptPolygon out;
    out.id = static_cast<uint8_t>(Integer(value["id"], pointer + "/id", 0, 255, "\"id\""));
    out.alert = value.contains("alert") && Boolean(value["alert"], pointer + "/alert", "\"alert\"");
    out.level = value.contains("level")
                    ? static_cast<uint8_t>(Integer(value["level"], pointer + "/level", 0, 127, "\"level\""))
                    : 0;
    const json &points = value["points"];
    Need(points.is_array() && points.size() == 8, pointer + "/points",
         "\"points\" must be 8 numbers: four corners x, y");
    for (size_t i = 0; i < 8; ++i) {
        out.points[i] = static_cast<uint16_t>(
            Integer(points[i], pointer + "/points/" + std::to_string(i), 0, 65535, "a polygon point"));
    }
    return out;
}

ScriptEvent EventOf(const json &value, const std::string &pointer) {
    OnlyKeys(value, pointer, {"at", "until", "motion", "polygons", "temperature", "outputs", "document"},
             "an event");
    Need(value.contains("at"), pointer, "an event needs \"at\" (seconds after the start)");
    const json &at = value["at"];
    Need(at.is_number() && at.get<double>() >= 0 && at.get<double>() < 1e9, pointer + "/at",
         "\"at\" must be a number of seconds, 0 or more");
    ScriptEvent event;
    event.from = Milliseconds(at);
    // Without "until" the elements last one second: "at" 2.5 gives 2500 up to 3500.
    event.until = event.from + 1000;
    if (value.contains("until")) {
        const json &until = value["until"];
        Need(until.is_number() && until.get<double>() > at.get<double>() && until.get<double>() < 1e9,
             pointer + "/until", "\"until\" must be a number of seconds after \"at\"");
        event.until = Milliseconds(until);
    }
    if (value.contains("motion")) {
        const json &motion = value["motion"];
        Need(motion.is_array() && !motion.empty() && motion.size() <= 3, pointer + "/motion",
             "\"motion\" must be a list of 1 to 3 windows");
        std::set<unsigned> seen;
        for (size_t i = 0; i < motion.size(); ++i) {
            const std::string at_i = pointer + "/motion/" + std::to_string(i);
            event.windows.push_back(WindowOf(motion[i], at_i));
            // At keeps one window per index, so a repeat inside an event would silently replace
            // the first.
            Need(seen.insert(event.windows.back().index).second, at_i, "window given twice in one event");
        }
    }
    if (value.contains("polygons")) {
        const json &polygons = value["polygons"];
        // Bounds a single event. Events that overlap can exceed the limit together, and At then
        // cuts the list.
        Need(polygons.is_array() && !polygons.empty() && polygons.size() <= kMaxPolygonsAPacket,
             pointer + "/polygons",
             "\"polygons\" must be a list of 1 to " + std::to_string(kMaxPolygonsAPacket) + " polygons");
        for (size_t i = 0; i < polygons.size(); ++i) {
            event.polygons.push_back(PolygonOf(polygons[i], pointer + "/polygons/" + std::to_string(i)));
        }
    }
    if (value.contains("temperature")) {
        // A given false is stored as a set value, unlike a missing key: it counts as an element in
        // the last check and overrides an earlier event's true in At.
        event.temperatureAlert = Boolean(value["temperature"], pointer + "/temperature", "\"temperature\"");
    }
    if (value.contains("outputs")) {
        event.outputs = Integer(value["outputs"], pointer + "/outputs", 0, 0xFFFFFFFFu, "\"outputs\"");
    }
    if (value.contains("document")) {
        const json &document = value["document"];
        Need(document.is_string() || document.is_object() || document.is_array(), pointer + "/document",
             "\"document\" must be text (an XML document) or a JSON object or list");
        // Motion or polygons beside a document in the same event therefore last the default
        // second.
        Need(!value.contains("until"), pointer + "/until", "a document is one packet: it takes no \"until\"");
        event.jsonDocument = !document.is_string();
        // Text goes through as written, with no check here that it is XML. An object or list is
        // written out again in compact form, so the script's spacing and key order are lost.
        event.document = document.is_string() ? document.get<std::string>() : document.dump();
    }
    Need(!event.windows.empty() || !event.polygons.empty() || event.temperatureAlert || event.outputs ||
             event.document,
         pointer, "an event needs at least one of \"motion\", \"polygons\", \"temperature\", \"outputs\", \"document\"");
    return event;
}

EventsScript ScriptOf(const json &root) {
    OnlyKeys(root, "", {"$schema", "events"}, "the script");
    // An empty list passes and gives a script without events.
    Need(root.contains("events") && root["events"].is_array(), "", "the script needs an \"events\" list");
    EventsScript script;
    const json &events = root["events"];
    for (size_t i = 0; i < events.size(); ++i) {
        script.events.push_back(EventOf(events[i], "/events/" + std::to_string(i)));
    }
    return script;
}

// The line of the value at `pointer`, or of the nearest value that holds it.
int LineOf(const std::map<std::string, int> &lines, std::string pointer) {
    for (;;) {
        if (const auto found = lines.find(pointer); found != lines.end()) {
            return found->second;
        }
        if (pointer.empty()) {
            return 1;
        }
        // Drops the last step: "/events/2/x" becomes "/events/2", then "/events", then the empty
        // pointer, so the loop ends.
        pointer.erase(pointer.rfind('/'));
    }
}

// The parser's builder, which keeps where a fault was found: a number out
// of range is reported without its place.
struct PlacedSax : nlohmann::detail::json_sax_dom_parser<json> {
    // The true makes the base class throw on a fault instead of returning false; the catch in
    // ReadEventsScript needs that.
    explicit PlacedSax(json &into) : json_sax_dom_parser(into, true) {}
    template <class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &fault) {
        // Set before the base call, since that call throws.
        faultAt = position;
        return json_sax_dom_parser::parse_error(position, token, fault);
    }
    std::size_t faultAt = 0;
};

// Deeper nesting than any script needs is refused before the text is
// parsed: the walks of a document (its lines, its compact text) recurse.
constexpr int kMaxDepth = 256;

// The line where the text's nesting of objects and lists first goes past
// kMaxDepth, or 0.
int LineTooDeep(std::string_view text) {
    int depth = 0, line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so an escaped quote does not end the string
                // and expose brackets inside it to the count.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // The outermost object is depth 1, so 256 levels pass and the 257th opening bracket is
            // refused.
            if (++depth > kMaxDepth) {
                return line;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return 0;
}

}  // namespace

// Tests whether values are set, not what they are: a temperature alert of false already makes this
// not empty.
bool EventsScript::Elements::Empty() const {
    return !windows[0] && !windows[1] && !windows[2] && polygons.empty() && !temperatureAlert && !outputs;
}

EventsScript::Elements EventsScript::At(int64_t milliseconds) const {
    Elements out;
    for (const ScriptEvent &event : events) {
        // An event from 1000 until 2000 holds at 1999 and not at 2000, so one that starts at 2000
        // follows without overlap.
        if (milliseconds < event.from || milliseconds >= event.until) {
            continue;
        }
        for (const ScriptWindow &window : event.windows) {
            out.windows[window.index] = window.window;
        }
        out.polygons.insert(out.polygons.end(), event.polygons.begin(), event.polygons.end());
        // Tests presence, so a later false replaces an earlier true.
        if (event.temperatureAlert) {
            out.temperatureAlert = event.temperatureAlert;
        }
        if (event.outputs) {
            out.outputs = event.outputs;
        }
    }
    if (out.polygons.size() > kMaxPolygonsAPacket) {
        out.polygons.resize(kMaxPolygonsAPacket);  // what the extension area holds
    }
    return out;
}

// The pointers lead into events, so they are valid only while that vector is neither changed nor
// destroyed.
std::vector<const ScriptEvent *> EventsScript::Documents() const {
    std::vector<const ScriptEvent *> documents;
    for (const ScriptEvent &event : events) {
        if (event.document) {
            documents.push_back(&event);
        }
    }
    std::stable_sort(documents.begin(), documents.end(),
                     [](const ScriptEvent *a, const ScriptEvent *b) { return a->from < b->from; });
    return documents;
}

std::optional<EventsScript> ReadEventsScript(const std::string &path, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (const int line = LineTooDeep(text); line > 0) {
        error = path + ":" + std::to_string(line) + ": objects and lists nested more than " +
                std::to_string(kMaxDepth) + " deep";
        return std::nullopt;
    }
    json root;
    PlacedSax sax(root);
    try {
        json::sax_parse(text, &sax);
    } catch (const json::exception &fault) {  // a syntax error, or a number out of range (1e400)
        // The parser's position counts from 1 and LineOfOffset takes an offset from 0, hence the
        // subtraction.
        error = path + ":" + std::to_string(LineOfOffset(text, sax.faultAt > 0 ? sax.faultAt - 1 : 0)) +
                ": not JSON: " + fault.what();
        return std::nullopt;
    }
    try {
        EventsScript script = ScriptOf(root);
        const std::map<std::string, int> lines = JsonValueLines(text);
        for (size_t i = 0; i < script.events.size(); ++i) {
            // ScriptOf adds one event for each list entry, in order, so the index here is also the
            // one in the pointer.
            script.events[i].line = LineOf(lines, "/events/" + std::to_string(i));
        }
        return script;
    } catch (const Refusal &refusal) {
        error = path + ":" + std::to_string(LineOf(JsonValueLines(text), refusal.pointer)) + ": " +
                refusal.message + (refusal.pointer.empty() ? "" : " (at " + refusal.pointer + ")");
        return std::nullopt;
    }
}

}  // namespace zorvel::pack
