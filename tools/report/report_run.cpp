/*
 * Builds the page's data as one JSON object from the totals already counted and a fresh pass over
 * the inputs, then hands the filled page to the PageFile. The inputs are opened once and stay
 * open, since the pass records only where documents and key frames lie and their bytes are read
 * again afterwards. A place names its input by index, so the list of inputs keeps the order and
 * length of the names throughout. Where a file turns out shorter on one of these reads, the
 * message travels up and no page is written.
 */
#include "report_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zorvel.h>

#include "document_text.h"
#include "fact_names.h"
#include "key_frame_pictures.h"
#include "packet_decode.h"
#include "report_page.h"
#include "report_pass.h"
#include "utc_time.h"

namespace zorvel::report {
namespace {

using Json = nlohmann::ordered_json;

// The documents lane holds the text of this many documents at most.
constexpr size_t kMostDocuments = 500;
// Bytes of a document's text the page holds at most, whatever --document-size
// says: its tip shows 24 lines of 100 characters, and the page's size stays bounded.
constexpr size_t kDocumentTextInPage = 4096;
// Pictures are this wide at most; the page shows them smaller and enlarges them on a click.
constexpr int kPictureWidth = 320;

// Opens every input again, by name, for the report's pass: a regular file
// only (a FIFO would wait for a writer); one that cannot be opened was
// reported by the totals pass and is an empty input here.
std::vector<ReportInput> OpenInputs(const std::vector<std::string> &names, const std::vector<uint64_t> &taken) {
    std::vector<ReportInput> inputs;
    for (size_t k = 0; k < names.size(); ++k) {
        ReportInput input{names[k], nullptr, k < taken.size() ? taken[k] : 0};
        struct stat status {};
        if (::stat(names[k].c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            std::string error;
            input.file = recording::LiveInput::Open(names[k], names[k], {}, error);
            // Asked again of the open file, since the name can come to stand for something else
            // after stat.
            if (input.file && !input.file->IsFile()) {
                input.file.reset();
            }
        }
        if (!input.file) {
            input.length = 0;
        }
        // Pushed even when it could not be opened: places and damage name an input by its index
        // here.
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Milliseconds past 999 are held to the same second: utc 10 with 1200 gives 10999, not 11200.
int64_t MillisecondsOf(const Json &time) {
    return time["utc"].get<int64_t>() * 1000 + std::min<int64_t>(time["milliseconds"].get<int64_t>(), 999);
}

// A chosen packet read again and decoded; its payload in `bytes`.
struct Payload {
    recording::DecodedPacket decoded;
    std::vector<uint8_t> bytes;  // the packet's bytes, as the input holds them
    // Points into `bytes`, so it holds only until this object is filled again.
    const uint8_t *data = nullptr;
    size_t size = 0;
    bool whole = true;  // the input holds all of it
};

// Reads the packet at `place` again; false with `cutShort` set where the
// file's bytes ended before the packet's.
bool PayloadOf(const ReportInput &input, const PacketPlace &place, ZoneRule rule, recording::Packet &packet,
               Payload &payload, std::optional<uint64_t> &cutShort) {
    payload.bytes.resize(static_cast<size_t>(place.size));
    const size_t got = input.file->ReadAt(place.offset, payload.bytes.data(), payload.bytes.size());
    if (got < payload.bytes.size()) {
        // The offset in the file, not in the packet: 200 of 500 bytes read at 1000 give 1200.
        cutShort = place.offset + got;
        return false;
    }
    packet.Assign(place.offset, payload.bytes.data(), payload.bytes.size());
    recording::Decode(packet, rule, payload.decoded);
    // With a header of 100, a payload of 900 and 600 bytes held, `end` is 1000 and `held` 600, so
    // the payload is the 500 bytes from 100 and not whole. Both ends are clipped to the bytes
    // read, so a header longer than them gives an empty payload and no pointer past the buffer.
    const uint64_t start = payload.decoded.record.base.headerLength;
    const uint64_t end = start + payload.decoded.record.base.payloadLength;
    const uint64_t held = std::min<uint64_t>(end, place.size);
    payload.data = payload.bytes.data() + std::min<uint64_t>(start, place.size);
    payload.size = start < held ? static_cast<size_t>(held - start) : 0;
    payload.whole = held == end;
    return true;
}

// Kept in the order of the places, so an index chosen from the times is also one into them.
std::vector<int64_t> TimesOf(const std::vector<PacketPlace> &places) {
    std::vector<int64_t> times;
    times.reserve(places.size());
    for (const PacketPlace &place : places) {
        times.push_back(place.time);
    }
    return times;
}

// SpreadChoice picks which documents to show by their times, and each is then read again from its
// input. `count` covers all the pass found, `shown` only those picked. On a cut file the result is
// empty and `cutShort` carries the message, which the caller must test.
Json Documents(const ReportPass &pass, const std::vector<ReportInput> &inputs, const inspect::InspectOptions &options,
               int64_t earliest, int64_t latest, std::string &cutShort) {
    Json shown = Json::array();
    auto packet = std::make_unique<recording::Packet>();
    auto payload = std::make_unique<Payload>();
    std::string text;
    for (size_t index : SpreadChoice(TimesOf(pass.documents), kMostDocuments, earliest, latest)) {
        const PacketPlace &place = pass.documents[index];
        std::optional<uint64_t> at;
        if (!PayloadOf(inputs[place.input], place, options.rule, *packet, *payload, at)) {
            cutShort = inputs[place.input].file->CutShortMessage(*at);
            return {};
        }
        bool cut = false;
        text.clear();
        recording::DocumentText(payload->data, payload->size, std::min(options.documentLimit, kDocumentTextInPage), text, cut);
        shown.push_back({{"time", place.time},
                         {"input", inputs[place.input].name},
                         {"offset", place.offset},
                         {"codec", inspect::CodecSpelling(place.codecType)},
                         {"text", text},
                         {"cut", cut || !payload->whole}});
    }
    return {{"count", pass.documents.size()}, {"shown", std::move(shown)}};
}

// Three bytes become four digits of six bits each; a last group of one or two bytes is filled up
// with "=". The single byte 0x4D becomes "TQ==", and four bytes take (4 + 2) / 3 * 4 = 8
// characters.
std::string Base64(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const uint32_t word = (uint32_t{bytes[at]} << 16) | (at + 1 < bytes.size() ? uint32_t{bytes[at + 1]} << 8 : 0) |
                              (at + 2 < bytes.size() ? uint32_t{bytes[at + 2]} : 0);
        out += digits[(word >> 18) & 63];
        out += digits[(word >> 12) & 63];
        out += at + 1 < bytes.size() ? digits[(word >> 6) & 63] : '=';
        out += at + 2 < bytes.size() ? digits[word & 63] : '=';
    }
    return out;
}

// The chosen key frames decoded side by side: each picture stands alone.
Json Pictures(const ReportPass &pass, const std::vector<ReportInput> &inputs, const inspect::InspectOptions &options,
              int64_t earliest, int64_t latest, std::string &cutShort) {
    const std::vector<size_t> chosen =
        SpreadChoice(TimesOf(pass.keyFrames), options.reportPictures, earliest, latest);
    // One slot for each chosen frame, made before the threads start: a worker writes only the
    // slots of the frames it took, so no lock is needed.
    std::vector<Picture> pictures(chosen.size());
    std::vector<std::optional<uint64_t>> cuts(chosen.size());  // where an input's bytes ended
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Each worker has its own buffers. `sets` is apart from `payload` because PictureOf needs
        // the bytes of both at once.
        auto packet = std::make_unique<recording::Packet>();
        auto payload = std::make_unique<Payload>();
        auto sets = std::make_unique<Payload>();
        // The shared counter gives each frame to one worker, and a slow frame holds up only the
        // worker that took it.
        for (size_t k; (k = next++) < chosen.size();) {
            const PacketPlace &place = pass.keyFrames[chosen[k]];
            std::span<const uint8_t> setBytes;
            if (place.setsSize > 0) {
                PacketPlace setsPlace = place;
                setsPlace.offset = place.setsOffset;
                setsPlace.size = place.setsSize;
                if (!PayloadOf(inputs[place.input], setsPlace, options.rule, *packet, *sets, cuts[k])) {
                    continue;
                }
                setBytes = {sets->data, sets->size};
            }
            if (!PayloadOf(inputs[place.input], place, options.rule, *packet, *payload, cuts[k])) {
                continue;
            }
            if (!payload->whole) {
                pictures[k].problem = "the input holds only the frame's leading bytes";
                continue;
            }
            pictures[k] = PictureOf(place.codecType, {payload->data, payload->size}, kPictureWidth, setBytes);
        }
    };
    // One thread per frame at most, no more than the cores, and 8 at the limit: 3 frames on 16
    // cores take 3. hardware_concurrency may answer 0, hence the floor of 1. This thread works
    // too, so one fewer is started.
    const size_t threads = std::min<size_t>({chosen.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> workers;
    for (size_t k = 1; k < threads; ++k) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread &worker : workers) {
        worker.join();
    }
    // Looked at after all threads have joined and in the order chosen, so the message does not
    // depend on which worker finished first.
    for (size_t k = 0; k < chosen.size(); ++k) {
        if (cuts[k]) {
            cutShort = inputs[pass.keyFrames[chosen[k]].input].file->CutShortMessage(*cuts[k]);
            return {};
        }
    }
    Json list = Json::array(), notes = Json::array();
    size_t budget = kPictureBudget;
    bool capped = false;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const PacketPlace &place = pass.keyFrames[chosen[k]];
        if (pictures[k].jpeg.empty()) {
            notes.push_back({{"time", place.time},
                             {"input", inputs[place.input].name},
                             {"offset", place.offset},
                             {"problem", pictures[k].problem}});
            continue;
        }
        // A picture too big for what is left is passed over, but a smaller one after it can still
        // go in: with 50,000 bytes left, 60,000 is skipped and then 40,000 taken. The budget
        // counts JPEG bytes; in Base64 they take a third more.
        if (pictures[k].jpeg.size() > budget) {
            capped = true;
            continue;
        }
        budget -= pictures[k].jpeg.size();
        list.push_back({{"time", place.time},
                        {"input", inputs[place.input].name},
                        {"offset", place.offset},
                        {"codec", inspect::CodecSpelling(place.codecType)},
                        {"width", pictures[k].width},
                        {"height", pictures[k].height},
                        {"src", "data:image/jpeg;base64," + Base64(pictures[k].jpeg)}});
    }
    return {{"keyFrames", pass.keyFrames.size()}, {"capped", capped}, {"list", std::move(list)}, {"notes", std::move(notes)}};
}

// Entry n of a class's list holds the bytes from origin + n * bin up to the next bin: with an
// origin of 5000 and bins of 1000, entry 2 starts at 7000.
Json Axis(const ReportPass &pass, const Json &summary) {
    Json bytes = Json::object();
    for (size_t k = 0; k < pass.binBytes.size(); ++k) {
        // binBytes[k]: class k + 1. Only the classes the totals have: an axis of zeros says nothing.
        const char *name = Zorvel_MediaClassName(static_cast<uint32_t>(ZORVEL_MEDIA_VIDEO + k));
        if (summary["byClass"].contains(name)) {
            bytes[name] = pass.binBytes[k];
        }
    }
    return {{"origin", pass.origin}, {"bin", pass.binMilliseconds}, {"bytes", std::move(bytes)}};
}

// `count` can exceed the list's length, which is capped. Time is null for damage with no dated
// packet before it, since the stored 0 would read as 1970.
Json Damage(const ReportPass &pass, const std::vector<ReportInput> &inputs) {
    Json list = Json::array();
    for (const DamageEntry &entry : pass.damage) {
        list.push_back({{"input", inputs[entry.input].name},
                        {"offset", entry.offset},
                        {"time", entry.dated ? Json(entry.time) : Json(nullptr)},
                        {"kind", entry.kind},
                        {"reason", entry.reason}});
    }
    return {{"count", pass.damageCount}, {"list", std::move(list)}};
}

// The most pauses, and clock jumps, the axis draws: a day of packets a
// few seconds apart has tens of thousands.
constexpr size_t kMostSteps = 10000;

// Pauses or clock jumps of the summary as [class, from, to, seconds] (times
// in milliseconds), the first kMostSteps of them.
Json Steps(const Json &list) {
    Json steps = Json::array();
    for (const Json &step : list) {
        // The count below is that of the whole list: of 12,000 pauses 10,000 are drawn and the
        // count says 12,000.
        if (steps.size() == kMostSteps) {
            break;
        }
        steps.push_back({step["class"], MillisecondsOf(step["from"]), MillisecondsOf(step["to"]), step["seconds"]});
    }
    return {{"count", list.size()}, {"list", std::move(steps)}};
}

// The summary's totals; its lists, which grow with the input, are in the
// page's own shorter forms (pauses, clock jumps, damage).
Json WithoutLists(Json summary) {
    // Works on its own copy, so the caller's summary keeps its lists.
    summary["pauses"].erase("list");
    summary["clockJumps"].erase("list");
    Json &damage = summary["damage"];
    damage["damaged"].erase("list");
    damage["skipped"].erase("ranges");
    damage["truncated"] = damage["truncated"].size();
    return summary;
}

// An instant as --since and --until take it: "2023-11-14T22:13:21Z", with
// ".250" before the Z where it has milliseconds.
std::string InstantText(int64_t milliseconds) {
    // Rounds down below zero as well, so that `rest` stays within 0 to 999: -250 gives second -1
    // and rest 750, written "1969-12-31T23:59:59.750Z". Plain division would give second 0 and a
    // rest of -250.
    const int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    const int64_t rest = milliseconds - seconds * 1000;
    std::string text = choices::IsoUtc(seconds);
    if (rest != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%03d", static_cast<int>(rest));
        text.insert(text.size() - 1, digits);
    }
    return text;
}

// Joins the choices in a fixed order with commas, as in "since 2023-11-14T22:13:21Z, alerts only".
// Empty when none was made.
std::string ChoicesText(const inspect::InspectOptions &options) {
    const auto &choices = options.filter.choices;
    std::string text;
    auto add = [&](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    for (uint32_t mediaClass : choices.classes) {
        add(std::string("class ") + inspect::ClassName(mediaClass));
    }
    for (uint32_t codec : choices.codecs) {
        add("codec " + inspect::CodecSpelling(codec));
    }
    if (choices.since) {
        add("since " + InstantText(*choices.since));
    }
    if (choices.until) {
        add("until " + InstantText(*choices.until));
    }
    if (options.filter.alertsOnly) {
        add("alerts only");
    }
    return text;
}

}  // namespace

// `problem` must come in empty: the steps that read the inputs again report a cut file only
// through it, and any text in it stops the page. Commit comes last, so on an earlier failure
// nothing of the page has been written.
bool WriteReport(const inspect::InspectOptions &options, const inspect::Totals &totals,
                 const std::vector<uint64_t> &taken, PageFile &page, std::string &problem) {
    const Json summary = totals.summary.ToJson();
    const bool timed = !summary["time"]["earliest"].is_null();
    const int64_t earliest = timed ? MillisecondsOf(summary["time"]["earliest"]) : 0;
    // Without times the span is 0 to -1; CollectReport takes an end before the start as no time
    // axis and makes no bins.
    const int64_t latest = timed ? MillisecondsOf(summary["time"]["latest"]) : -1;
    const std::vector<ReportInput> inputs = OpenInputs(options.inputs, taken);
    const ReportPass pass = CollectReport(inputs, options, earliest, latest);
    if (!pass.cutShort.empty()) {
        problem = pass.cutShort;
        return false;
    }

    Json data;
    Json names = Json::array();
    std::string title = "Recording report:";
    for (const ReportInput &input : inputs) {
        names.push_back(input.name);
        title += " " + input.name;
    }
    data["inputs"] = std::move(names);
    data["choices"] = ChoicesText(options);
    data["pauses"] = Steps(summary["pauses"]["list"]);
    data["clockJumps"] = Steps(summary["clockJumps"]["list"]);
    data["summary"] = WithoutLists(summary);
    data["axis"] = Axis(pass, summary);
    Json lanes = Json::array();
    for (const AlertLane &lane : pass.lanes) {
        Json runs = Json::array();
        for (const TimeRun &run : lane.runs) {
            runs.push_back({run.from, run.to});
        }
        lanes.push_back({{"name", lane.name}, {"packets", lane.packets}, {"runs", std::move(runs)}});
    }
    data["lanes"] = std::move(lanes);
    data["documents"] = Documents(pass, inputs, options, earliest, latest, problem);
    data["damage"] = Damage(pass, inputs);
    if (problem.empty()) {
        data["pictures"] = Pictures(pass, inputs, options, earliest, latest, problem);
    }
    if (!problem.empty()) {
        return false;  // an input was cut shorter: no page of part of it
    }
    const std::string generator = "zorvel-inspect " + std::to_string(ZORVEL_VERSION_MAJOR) + "." +
                                  std::to_string(ZORVEL_VERSION_MINOR) + "." + std::to_string(ZORVEL_VERSION_PATCH);
    if (!page.Commit(ReportPage(data, title, generator))) {
        problem = options.reportPage + ": " + page.Problem();
        return false;
    }
    return true;
}

}  // namespace zorvel::report
