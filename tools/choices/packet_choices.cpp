/*
 * Turns option values into a set of choices and tests packets against it. The Add and Set methods
 * read one value each and report a problem as text, leaving the choices as they were. Selects then
 * asks for a match in the classes, in the codecs and in the time window together, where a part
 * that was not chosen lets the packet through.
 */
#include "packet_choices.h"

#include <algorithm>
#include <cctype>

#include <zorvel.h>

#include "codec_codes.h"
#include "utc_time.h"

namespace zorvel::choices {
namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char &c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lowered;
}

template <typename Value>
void AddOnce(std::vector<Value> &values, Value value) {
    // "G711" and "PCMU" give the same codec value, so naming both leaves one entry.
    if (std::find(values.begin(), values.end(), value) == values.end()) {
        values.push_back(value);
    }
}

std::string WindowProblem(const PacketChoices &choices) {
    // Equal bounds are accepted and leave a window of one millisecond. With one bound missing
    // there is nothing to compare.
    if (choices.since && choices.until && *choices.since > *choices.until) {
        return "the window ends before it starts: --until is earlier than --since";
    }
    return "";
}

}  // namespace

std::string PacketChoices::AddClass(std::string_view text) {
    const std::string name = Lowered(text);
    for (uint32_t mediaClass : {ZORVEL_MEDIA_VIDEO, ZORVEL_MEDIA_AUDIO, ZORVEL_MEDIA_METADATA}) {
        if (name == Zorvel_MediaClassName(mediaClass)) {
            AddOnce(classes, mediaClass);
            return "";
        }
    }
    return "not a media class: \"" + std::string(text) + "\" (video, audio or metadata)";
}

std::string PacketChoices::AddCodec(std::string_view text) {
    const std::optional<uint32_t> codec = CodecOfCode(text);
    if (!codec) {
        return "not a codec code: \"" + std::string(text) + "\" (" + CodecCodeList() + ")";
    }
    AddOnce(codecs, *codec);
    return "";
}

std::string PacketChoices::SetSince(std::string_view text) {
    const std::optional<UtcInstant> instant = ParseUtcInstant(text);
    if (!instant) {
        return "not a UTC time (seconds since 1970 or ISO 8601): \"" + std::string(text) + "\"";
    }
    // The new bound is stored first so that WindowProblem can judge both together; the old one
    // comes back if they clash.
    const std::optional<int64_t> kept = since;
    // Rounds up: "1.0005" is 1000 ms and a bit, so the first packet time at or after it is 1001.
    since = instant->FirstMillisecondFrom();
    std::string problem = WindowProblem(*this);
    if (!problem.empty()) {
        since = kept;
    }
    return problem;
}

std::string PacketChoices::SetUntil(std::string_view text) {
    const std::optional<UtcInstant> instant = ParseUtcInstant(text);
    if (!instant) {
        return "not a UTC time (seconds since 1970 or ISO 8601): \"" + std::string(text) + "\"";
    }
    const std::optional<int64_t> kept = until;
    until = instant->LastMillisecondUpTo();
    std::string problem = WindowProblem(*this);
    if (!problem.empty()) {
        until = kept;
    }
    return problem;
}

bool PacketChoices::InWindow(int64_t utcMilliseconds) const {
    return (!since || utcMilliseconds >= *since) && (!until || utcMilliseconds <= *until);
}

bool PacketChoices::Selects(uint32_t codecType, int64_t utcSeconds, uint32_t milliseconds) const {
    if (!classes.empty() &&
        std::find(classes.begin(), classes.end(), Zorvel_MediaClass(codecType)) == classes.end()) {
        return false;
    }
    if (!codecs.empty() && std::find(codecs.begin(), codecs.end(), codecType) == codecs.end()) {
        return false;
    }
    return InWindow(PacketMilliseconds(utcSeconds, milliseconds));
}

}  // namespace zorvel::choices
