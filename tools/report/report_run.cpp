#include "report_run.h"

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zorvel.h>

#include "document_text.h"
#include "fact_names.h"
#include "key_frame_pictures.h"
#include "packet_report.h"
#include "report_page.h"
#include "report_pass.h"

namespace zorvel::report {
namespace {

using Json = nlohmann::ordered_json;

// The documents lane holds the text of this many documents at most.
constexpr size_t kMostDocuments = 500;
// Pictures are this wide at most; the page shows them smaller and enlarges them on a click.
constexpr int kPictureWidth = 320;

class MappedInputs {
public:
    explicit MappedInputs(const std::vector<std::string> &names) {
        for (const std::string &name : names) {
            MappedInput input{name, nullptr, 0};
            const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status {};
            if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
                // Private and writable: the reader puts back bytes of the packets it hands out.
                void *mapped = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE,
                                      fd, 0);
                if (mapped != MAP_FAILED) {
                    input.bytes = static_cast<uint8_t *>(mapped);
                    input.size = static_cast<uint64_t>(status.st_size);
                }
            }
            if (fd >= 0) {
                ::close(fd);
            }
            // One that cannot be read was reported by the totals pass: it is an empty input here.
            inputs_.push_back(input);
        }
    }
    ~MappedInputs() {
        for (const MappedInput &input : inputs_) {
            if (input.bytes != nullptr) {
                ::munmap(input.bytes, static_cast<size_t>(input.size));
            }
        }
    }
    MappedInputs(const MappedInputs &) = delete;
    MappedInputs &operator=(const MappedInputs &) = delete;
    const std::vector<MappedInput> &all() const { return inputs_; }

private:
    std::vector<MappedInput> inputs_;
};

int64_t MillisecondsOf(const Json &time) {
    return time["utc"].get<int64_t>() * 1000 + std::min<int64_t>(time["milliseconds"].get<int64_t>(), 999);
}

// A chosen packet decoded again where it lies; its payload in the input.
struct Payload {
    inspect::DecodedPacket decoded;
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    bool whole = true;  // the input holds all of it
};

void PayloadOf(const MappedInput &input, const PacketPlace &place, inspect::TimeRule rule, inspect::Packet &packet,
               Payload &payload) {
    packet.Assign(place.offset, input.bytes + place.offset, static_cast<size_t>(place.size));
    inspect::Decode(packet, rule, payload.decoded);
    const uint64_t start = payload.decoded.record.base.headerLength;
    const uint64_t end = start + payload.decoded.record.base.payloadLength;
    const uint64_t held = std::min<uint64_t>(end, place.size);
    payload.bytes = input.bytes + place.offset + start;
    payload.size = start < held ? static_cast<size_t>(held - start) : 0;
    payload.whole = held == end;
}

std::vector<int64_t> TimesOf(const std::vector<PacketPlace> &places) {
    std::vector<int64_t> times;
    times.reserve(places.size());
    for (const PacketPlace &place : places) {
        times.push_back(place.time);
    }
    return times;
}

Json Documents(const ReportPass &pass, const std::vector<MappedInput> &inputs, const inspect::InspectOptions &options,
               int64_t earliest, int64_t latest) {
    Json shown = Json::array();
    auto packet = std::make_unique<inspect::Packet>();
    auto payload = std::make_unique<Payload>();
    std::string text;
    for (size_t index : SpreadChoice(TimesOf(pass.documents), kMostDocuments, earliest, latest)) {
        const PacketPlace &place = pass.documents[index];
        PayloadOf(inputs[place.input], place, options.rule, *packet, *payload);
        bool cut = false;
        text.clear();
        media::DocumentText(payload->bytes, payload->size, options.documentLimit, text, cut);
        shown.push_back({{"time", place.time},
                         {"input", inputs[place.input].name},
                         {"offset", place.offset},
                         {"codec", inspect::CodecSpelling(place.codecType)},
                         {"text", text},
                         {"cut", cut || !payload->whole}});
    }
    return {{"count", pass.documents.size()}, {"shown", std::move(shown)}};
}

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
Json Pictures(const ReportPass &pass, const std::vector<MappedInput> &inputs, const inspect::InspectOptions &options,
              int64_t earliest, int64_t latest) {
    const std::vector<size_t> chosen =
        SpreadChoice(TimesOf(pass.keyFrames), options.reportPictures, earliest, latest);
    std::vector<Picture> pictures(chosen.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        auto packet = std::make_unique<inspect::Packet>();
        auto payload = std::make_unique<Payload>();
        auto sets = std::make_unique<Payload>();
        for (size_t k; (k = next++) < chosen.size();) {
            const PacketPlace &place = pass.keyFrames[chosen[k]];
            std::span<const uint8_t> setBytes;
            if (place.setsSize > 0) {
                PacketPlace setsPlace = place;
                setsPlace.offset = place.setsOffset;
                setsPlace.size = place.setsSize;
                PayloadOf(inputs[place.input], setsPlace, options.rule, *packet, *sets);
                setBytes = {sets->bytes, sets->size};
            }
            PayloadOf(inputs[place.input], place, options.rule, *packet, *payload);
            if (!payload->whole) {
                pictures[k].problem = "the input holds only the frame's leading bytes";
                continue;
            }
            pictures[k] = PictureOf(place.codecType, {payload->bytes, payload->size}, kPictureWidth, setBytes);
        }
    };
    const size_t threads = std::min<size_t>({chosen.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> workers;
    for (size_t k = 1; k < threads; ++k) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread &worker : workers) {
        worker.join();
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

Json Axis(const ReportPass &pass, const Json &summary) {
    Json bytes = Json::object();
    const char *names[] = {"video", "audio", "metadata"};
    for (size_t k = 0; k < 3; ++k) {
        // Only the classes the totals have: an axis of zeros says nothing.
        if (summary["byClass"].contains(names[k])) {
            bytes[names[k]] = pass.binBytes[k];
        }
    }
    return {{"origin", pass.origin}, {"bin", pass.binMilliseconds}, {"bytes", std::move(bytes)}};
}

Json Damage(const ReportPass &pass, const std::vector<MappedInput> &inputs) {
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
    summary["pauses"].erase("list");
    summary["clockJumps"].erase("list");
    Json &damage = summary["damage"];
    damage["damaged"].erase("list");
    damage["skipped"].erase("ranges");
    damage["truncated"] = damage["truncated"].size();
    return summary;
}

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
        add("since " + std::to_string(*choices.since) + " ms");
    }
    if (choices.until) {
        add("until " + std::to_string(*choices.until) + " ms");
    }
    if (options.filter.alertsOnly) {
        add("alerts only");
    }
    return text;
}

}  // namespace

bool WriteReport(const inspect::InspectOptions &options, const inspect::Totals &totals, PageFile &page) {
    const Json summary = totals.summary.ToJson();
    const bool timed = !summary["time"]["earliest"].is_null();
    const int64_t earliest = timed ? MillisecondsOf(summary["time"]["earliest"]) : 0;
    const int64_t latest = timed ? MillisecondsOf(summary["time"]["latest"]) : -1;
    const MappedInputs mapped(options.inputs);
    const std::vector<MappedInput> &inputs = mapped.all();
    const ReportPass pass = CollectReport(inputs, options, earliest, latest);

    Json data;
    Json names = Json::array();
    std::string title = "Recording report:";
    for (const MappedInput &input : inputs) {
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
    data["documents"] = Documents(pass, inputs, options, earliest, latest);
    data["damage"] = Damage(pass, inputs);
    data["pictures"] = Pictures(pass, inputs, options, earliest, latest);
    const std::string generator = "zorvel-inspect " + std::to_string(ZORVEL_VERSION_MAJOR) + "." +
                                  std::to_string(ZORVEL_VERSION_MINOR) + "." + std::to_string(ZORVEL_VERSION_PATCH);
    return page.Commit(ReportPage(data, title, generator));
}

}  // namespace zorvel::report
