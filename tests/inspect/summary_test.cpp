// --summary and --timeline on the sample recording, checked against what the
// generator wrote into it packet by packet.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "packet_builder.h"
#include "sample_streams.h"
#include "zorvel.h"

// Runs the inspector as a child process on the sample recording and compares what it prints, as
// JSON or as text, with figures worked out here from the generator's own list of packets. Inspect
// starts the program and collects its output, Lines parses that into one JSON value per line, and
// ExpectFields walks expected and actual values side by side. The expected side never uses
// inspector output, so a mistake in the inspector's counting cannot hide in both. The tests share
// one recording, built on first use; the first test ties it to the committed file that the
// inspector reads.
extern char **environ;

namespace {

using nlohmann::json;
using zorvel::samples::RecordedPacket;
using zorvel::samples::Recording;
namespace fs = std::filesystem;

struct Output {
    // Stays -1 when the child could not be started, a value that neither an exit code nor 128 plus
    // a signal can take.
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, because the iterator of a failed stream
// equals the end iterator at once.
std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the inspector with `args` and collects what it printed.
Output Inspect(std::vector<std::string> args) {
    // The process id keeps test processes that run side by side apart. Calls within one process
    // share the path, so they must run one after another.
    const fs::path dir = fs::temp_directory_path() / ("zorvel-summary-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "stdout", err = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input comes from /dev/null so the child can never wait for a terminal. Output goes to files
    // and not pipes: the parent sits in waitpid without reading, and a full pipe would block both
    // sides.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // By convention argv[0] is the program itself. It must go in before the pointers below are
    // taken, since an insert moves the strings and would leave those pointers dangling.
    args.insert(args.begin(), ZORVEL_INSPECT);
    std::vector<char *> argv;
    for (std::string &word : args) {
        argv.push_back(word.data());
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    Output run;
    pid_t pid = 0;
    // posix_spawn returns an error number and not -1, so only 0 means that there is a child to
    // wait for.
    if (posix_spawn(&pid, ZORVEL_INSPECT, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal is reported as a shell does it: signal 9 gives 137, which no
        // test here mistakes for the expected 0, 1 or 2.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Both files have to be read before the directory is removed below.
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    fs::remove_all(dir);
    return run;
}

// Expects one complete JSON value per line. The newline at the end adds no extra entry, but a
// blank line or plain text makes json::parse throw, which fails the test.
std::vector<json> Lines(const std::string &out) {
    std::vector<json> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// Built once, on the first call, and alive until the program ends, so references and pointers to
// its packets stay valid in every test.
const Recording &TheRecording() {
    static const Recording recording = zorvel::samples::SampleRecording();
    return recording;
}

// The same string is passed to the inspector and expected back in its "input" fields, so both have
// to come from here.
std::string RecordingPath() { return std::string(ZORVEL_SAMPLES_DIR) + "/" + TheRecording().fileName; }

// Splits a time since the epoch into whole seconds, the rest and an ISO string in UTC:
// 1700000000250 gives utc 1700000000, milliseconds 250 and "2023-11-14T22:13:20.250Z". The time
// must not be negative, or the remainder would be negative too.
json Time(int64_t milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    const size_t used = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // strftime returns the length without the terminating null, so the fraction is written over
    // that null and continues the same string.
    std::snprintf(text + used, sizeof text - used, ".%03dZ", static_cast<int>(milliseconds % 1000));
    return {{"utc", milliseconds / 1000}, {"milliseconds", milliseconds % 1000}, {"utcIso", text}};
}

// Same order as the array Alerts returns: an index into one is used for the other, so a change has
// to be made in both.
constexpr const char *kAlertKeys[] = {"windows", "polygons", "temperature", "digitalOutputs"};

std::array<bool, 4> Alerts(const RecordedPacket &packet) {
    return {packet.windowAlert, packet.polygonAlert, packet.temperatureAlert, packet.digitalOutputs};
}

// The skipped range: garbage whose first bytes name no codec (reason 4).
json SkippedJson(const Recording &recording) {
    return {{"input", RecordingPath()},
            {"offset", recording.skippedOffset},
            {"skipped", recording.skippedSize},
            {"reason", 4},
            {"reasonName", "unknown-codec"}};
}

// The summary told straight from the generator's record of each packet.
json ExpectedSummary(const Recording &recording, int64_t pauseMilliseconds) {
    // These two count every packet, malformed ones included; the tallies by class and codec and
    // the times leave the malformed ones out.
    uint64_t packets = 0, bytes = 0;
    int64_t earliest = INT64_MAX, latest = INT64_MIN;
    // In each pair the first number is packets, the second bytes.
    std::map<std::string, std::pair<uint64_t, uint64_t>> classes, codecs;
    std::map<std::string, std::string> codecClass;
    // No clock jumps in the recording: each class and codec is active from
    // its first packet to its last.
    std::map<std::string, std::pair<int64_t, int64_t>> classSpans, codecSpans;
    std::map<std::string, std::pair<uint64_t, uint64_t>> reasons;
    std::array<uint64_t, 4> alertPackets{};
    // The extremes let the first alert packet set the minimum. The recording must hold at least
    // one packet of each kind, since these values are turned into times below without a check.
    std::array<int64_t, 4> alertFirst{INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX}, alertLast{};
    std::map<std::string, const RecordedPacket *> previous;
    std::vector<json> pauses;
    for (const RecordedPacket &packet : recording.packets) {
        packets += 1;
        bytes += packet.size;
        // A reason marks a malformed packet. Leaving the loop here also keeps it out of previous,
        // so it neither ends nor shortens a pause.
        if (!packet.reason.empty()) {
            reasons[packet.reason].first += 1;
            reasons[packet.reason].second += packet.size;
            continue;
        }
        earliest = std::min(earliest, packet.utcMilliseconds);
        latest = std::max(latest, packet.utcMilliseconds);
        // Widens the span of the packet's class and that of its codec in the same way. try_emplace
        // inserts the inverted span only for a new name, so the first packet sets both ends.
        for (auto [spans, name] : {std::pair{&classSpans, packet.mediaClass}, std::pair{&codecSpans, packet.codec}}) {
            auto span = spans->try_emplace(name, INT64_MAX, INT64_MIN).first;
            span->second = {std::min(span->second.first, packet.utcMilliseconds),
                            std::max(span->second.second, packet.utcMilliseconds)};
        }
        classes[packet.mediaClass].first += 1;
        classes[packet.mediaClass].second += packet.size;
        codecs[packet.codec].first += 1;
        codecs[packet.codec].second += packet.size;
        codecClass[packet.codec] = packet.mediaClass;
        for (size_t kind = 0; kind < 4; ++kind) {
            if (Alerts(packet)[kind]) {
                alertPackets[kind] += 1;
                alertFirst[kind] = std::min(alertFirst[kind], packet.utcMilliseconds);
                alertLast[kind] = std::max(alertLast[kind], packet.utcMilliseconds);
            }
        }
        // Pauses are measured between neighbours of the same class, whatever their codec. For a
        // class not seen yet, operator[] inserts a null pointer, so its first packet cannot end a
        // pause.
        const RecordedPacket *before = previous[packet.mediaClass];
        // Compared in whole milliseconds, so a gap of exactly the threshold is decided without
        // rounding: 4200 > 4200 is false and gives no pause.
        if (before != nullptr && packet.utcMilliseconds - before->utcMilliseconds > pauseMilliseconds) {
            json from = {{"offset", before->offset}}, to = {{"offset", packet.offset}};
            // update adds the keys of the time to the object that already holds the offset, so
            // both sit at the same level.
            from.update(Time(before->utcMilliseconds));
            to.update(Time(packet.utcMilliseconds));
            pauses.push_back({{"class", packet.mediaClass},
                              {"input", RecordingPath()},
                              {"seconds", (packet.utcMilliseconds - before->utcMilliseconds) / 1000.0},
                              {"from", from},
                              {"to", to}});
        }
        previous[packet.mediaClass] = &packet;
    }
    // Last minus first is right only because the clock never jumps in this recording: 22:13:20.000
    // to 22:14:19.950 is 59950 ms, or 59.95 s.
    const double seconds = (latest - earliest) / 1000.0;
    // Rates are taken over the active span of the class or codec, not over the whole recording.
    // Each needs packets at two different times at least, or the span is 0 and the division has no
    // finite result. For example, 60480 bytes over 60 s are 483840 bits, or 8064 bits per second.
    auto tally = [&](std::pair<uint64_t, uint64_t> counts, std::pair<int64_t, int64_t> span) {
        const double active = (span.second - span.first) / 1000.0;
        return json{{"packets", counts.first},
                    {"bytes", counts.second},
                    {"activeSeconds", active},
                    {"packetsPerSecond", counts.first / active},
                    {"bitsPerSecond", counts.second * 8 / active}};
    };
    // Created as objects because a default json is null, which would not equal an empty object.
    json byClass = json::object(), byCodec = json::object(), alerts = json::object(), byReason = json::object();
    for (const auto &[name, counts] : classes) {
        byClass[name] = tally(counts, classSpans[name]);
    }
    for (const auto &[name, counts] : codecs) {
        byCodec[name] = tally(counts, codecSpans[name]);
        byCodec[name]["class"] = codecClass[name];
    }
    for (size_t kind = 0; kind < 4; ++kind) {
        alerts[kAlertKeys[kind]] = {{"packets", alertPackets[kind]},
                                    {"first", Time(alertFirst[kind])},
                                    {"last", Time(alertLast[kind])}};
    }
    uint64_t malformed = 0, malformedBytes = 0;
    // The library's stable reason numbers.
    const std::map<std::string, int> numbers = {{"unknown-codec", 4}, {"audio-block-past-packet", 6},
                                                {"tlv-area-empty", 7}};
    for (const auto &[name, counts] : reasons) {
        // at throws for a reason missing from the table, so a new kind of malformed packet in the
        // recording needs its number added there.
        byReason[name] = {{"reason", numbers.at(name)}, {"packets", counts.first}, {"bytes", counts.second}};
        malformed += counts.first;
        malformedBytes += counts.second;
    }
    // The library reads a braced list of pairs that each start with a string as an object, and
    // other lists as arrays. That is why "truncated" has one more pair of braces: it is an array
    // holding one object.
    return {{"packets", packets},
            {"bytes", bytes},
            {"time", {{"earliest", Time(earliest)}, {"latest", Time(latest)}, {"durationSeconds", seconds}}},
            {"byClass", byClass},
            {"byCodec", byCodec},
            {"alerts", alerts},
            {"pauses", {{"thresholdSeconds", pauseMilliseconds / 1000.0}, {"count", pauses.size()}, {"list", pauses}}},
            {"clockJumps", {{"count", 0}, {"list", json::array()}}},
            {"damage",
             {{"malformed", {{"packets", malformed}, {"bytes", malformedBytes}, {"byReason", byReason}}},
              {"damaged", {{"packets", 0}, {"bytes", 0}, {"list", json::array()}}},
              {"skipped",
               {{"bytes", recording.skippedSize},
                {"resynchronisations", 1},
                {"ranges", {SkippedJson(recording)}}}},
              {"truncated",
               {{{"input", RecordingPath()},
                 {"offset", recording.truncatedOffset},
                 {"present", recording.truncatedPresent},
                 {"missing", recording.truncatedMissing}}}}}}};
}

// Every key of `expected` is in `actual` with an equal value (numbers with
// a floating point compared to a relative 1e-9), so a failure names the field.
void ExpectFields(const json &expected, const json &actual, const std::string &path) {
    // Recurses through objects and arrays, extending path on the way. A failed ASSERT leaves only
    // the current call, so the caller still goes on to the neighbouring fields.
    if (expected.is_object()) {
        ASSERT_TRUE(actual.is_object()) << path << " is " << actual.dump();
        // Catches keys that only the actual object has. It does not stop the check, so the loop
        // can still name a missing key.
        EXPECT_EQ(expected.size(), actual.size()) << path << ": " << actual.dump();
        for (const auto &[key, value] : expected.items()) {
            // Has to stop here, since operator[] on a const json must not be given a key that is
            // absent.
            ASSERT_TRUE(actual.contains(key)) << path << "." << key << " missing in " << actual.dump();
            ExpectFields(value, actual[key], path + "." + key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << path << " is " << actual.dump();
        // The loop indexes actual by the size of expected, so unequal lengths must end the call.
        ASSERT_EQ(expected.size(), actual.size()) << path << ": " << actual.dump();
        for (size_t i = 0; i < expected.size(); ++i) {
            ExpectFields(expected[i], actual[i], path + "[" + std::to_string(i) + "]");
        }
    } else if (expected.is_number_float() || actual.is_number_float()) {
        ASSERT_TRUE(actual.is_number()) << path << " is " << actual.dump();
        const double want = expected.get<double>(), got = actual.get<double>();
        // The tolerance scales with the expected value, so an expected 0 is met only by exactly 0.
        EXPECT_LE(std::fabs(want - got), 1e-9 * std::fabs(want)) << path << ": " << got << " for " << want;
    } else {
        EXPECT_EQ(expected, actual) << path;
    }
}

// The other tests let the inspector read the committed file but take their expectations from the
// generator, so they mean something only while the two are identical.
TEST(InspectSummary, CommittedRecordingIsWhatTheGeneratorMakes) {
    const std::string made(TheRecording().bytes.begin(), TheRecording().bytes.end());
    // Compared inside EXPECT_TRUE so that a failure prints the advice and not the whole binary
    // content.
    EXPECT_TRUE(ReadAll(RecordingPath()) == made) << "rerun zorvel-make-samples samples";
}

TEST(InspectSummary, TotalsOfTheRecordingAreWhatTheGeneratorWrote) {
    // The outage leaves gaps of 4.2 s (video), 4.1 s (audio) and 5 s
    // (metadata); a pause is a gap longer than the threshold, not as long.
    for (const char *threshold : {"2", "4.15", "4.2", "5"}) {
        SCOPED_TRACE(threshold);
        const Output run = Inspect({"--summary", "--pause", threshold, RecordingPath()});
        EXPECT_EQ(run.status, 1);  // malformed packets and a cut-off end
        const std::vector<json> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        // Rounded, not truncated: a decimal such as 4.15 has no exact binary form, and its product
        // could fall just below the whole millisecond.
        const int64_t pause = std::llround(std::stod(threshold) * 1000);
        const json expected = ExpectedSummary(TheRecording(), pause);
        ExpectFields(expected, lines[0], "");
        // Fixed counts beside the computed ones, so an error shared by ExpectedSummary and the
        // inspector would still show. With 4.15 the gaps of 4.2 s and 5 s remain, hence 2.
        const std::map<std::string, int> pauses = {{"2", 3}, {"4.15", 2}, {"4.2", 1}, {"5", 0}};
        EXPECT_EQ(lines[0]["pauses"]["count"], pauses.at(threshold));
    }
}

// Intervals are multiples of the width counted from the epoch, not from the first packet. With 7
// s, 1700000000000 / 7000 gives index 242857142, whose interval starts at 1699999994, six seconds
// before the recording does.
TEST(InspectSummary, TimelineCountsEachIntervalAsTheGeneratorWrote) {
    const Recording &recording = TheRecording();
    for (const char *interval : {"1", "7", "0.25"}) {
        SCOPED_TRACE(interval);
        const int64_t width = std::llround(std::stod(interval) * 1000);
        // Malformed packets count where the last packet with a time was.
        std::map<int64_t, json> expected;
        // The recording has to begin with a packet that has a time; a malformed one in front would
        // be counted in interval 0, at the epoch.
        int64_t current = 0;
        for (const RecordedPacket &packet : recording.packets) {
            if (packet.reason.empty()) {
                current = packet.utcMilliseconds / width;
            }
            json &line = expected[current];
            // operator[] inserts null for a new interval, which marks the line as not yet filled.
            // Only intervals that received a packet get a line, so the outage leaves holes and no
            // rows of zeros.
            if (line.is_null()) {
                // Rebuilt from the index: with a width of 250, a packet at 1700000000300 has index
                // 6800000001, which starts at second 1700000000 and millisecond 250.
                line = {{"start", current * width / 1000},
                        {"startMilliseconds", current * width % 1000},
                        {"startIso", Time(current * width)["utcIso"]},
                        {"seconds", width / 1000.0}};
                // Every class appears in every line, with zeros if it had no packets, as do the
                // alert kinds below.
                for (const char *name : {"video", "audio", "metadata"}) {
                    line[name] = {{"packets", 0}, {"bytes", 0}};
                }
                line["videoFrames"] = 0;
                line["alerts"] = {{"windows", 0}, {"polygons", 0}, {"temperature", 0}, {"digitalOutputs", 0}};
                line["malformed"] = 0;
            }
            if (!packet.reason.empty()) {
                // Malformed packets raise this count alone; they add nothing to the packets and
                // bytes of a class.
                line["malformed"] = line["malformed"].get<int>() + 1;
                continue;
            }
            json &tally = line[packet.mediaClass];
            tally["packets"] = tally["packets"].get<uint64_t>() + 1;
            tally["bytes"] = tally["bytes"].get<uint64_t>() + packet.size;
            line["videoFrames"] = line["videoFrames"].get<int>() + (packet.mediaClass == "video");
            for (size_t kind = 0; kind < 4; ++kind) {
                line["alerts"][kAlertKeys[kind]] = line["alerts"][kAlertKeys[kind]].get<int>() + Alerts(packet)[kind];
            }
        }
        const Output run = Inspect({"--timeline", interval, RecordingPath()});
        EXPECT_EQ(run.status, 1);
        const std::vector<json> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), expected.size());
        size_t i = 0;
        // The map yields its intervals in ascending time, and the inspector's lines are expected
        // in that same order.
        for (const auto &[index, line] : expected) {
            SCOPED_TRACE("interval " + std::to_string(index));
            ExpectFields(line, lines[i++], "");
        }
    }
}

TEST(InspectSummary, TextFormsCountInWordsAndQuoteCodesWithSpaces) {
    const Output summary = Inspect({"--summary", "--format", "text", RecordingPath()});
    // Some entries stop before the rates or the offset, so those values are not pinned here. The
    // codec is quoted because its name ends in a space that would otherwise be invisible.
    for (const char *line : {
             "time: 2023-11-14T22:13:20.000Z to 2023-11-14T22:14:19.950Z (59.95 s)\n",
             "  codec \"aac \" (audio): 560 packets, 60480 bytes, ",
             "  unknown-codec: 1 packet (124 bytes)\n",
             "  video: 4.2 s from 2023-11-14T22:13:44.800Z (offset ",
             "pauses longer than 2 s: 3\n",
             "  skipped: 37 bytes in 1 resynchronisation\n",
             "  polygons: 25 packets, first 2023-11-14T22:13:50.000Z, last 2023-11-14T22:13:54.800Z\n",
         }) {
        EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\nin\n" << summary.out;
    }
    // A count of one is "1 packet" (a rate such as "9.34891 packets/s" is no count).
    EXPECT_FALSE(std::regex_search(summary.out, std::regex("(^|[^0-9.])1 packets"))) << summary.out;

    // At 0.1 s per interval a line covers few enough packets to show counts of one, which need the
    // singular.
    const Output timeline = Inspect({"--timeline", "0.1", "--format", "text", RecordingPath()});
    // 52.0 s: a video frame, an AAC packet and the three malformed ones.
    EXPECT_NE(timeline.out.find("2023-11-14T22:14:12.000Z: video 1 packet ("), std::string::npos) << timeline.out;
    // Holds a singular and a plural in one line, and the alert kinds are written out even at zero.
    EXPECT_NE(timeline.out.find("; 1 video frame; alerts: motion windows 0, polygons 0, temperature 0, "
                                "digital outputs 0; 3 malformed packets\n"),
              std::string::npos);
}

// Runs without a single time: nothing to measure a span or rate over.
TEST(InspectSummary, RunsWithoutTimesGiveNullsNotZeros) {
    const fs::path dir = fs::temp_directory_path() / ("zorvel-summary-edge-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path empty = dir / "empty.zpk", unknown = dir / "unknown.zpk";
    std::ofstream(empty, std::ios::binary).close();
    const zorvel::test::Bytes bad = zorvel::test::PacketBuilder().Codec("h26x").Payload(10).Build();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the inspector opens it.
    std::ofstream(unknown, std::ios::binary).write(reinterpret_cast<const char *>(bad.data()),
                                                    static_cast<std::streamsize>(bad.size()));

    const Output none = Inspect({"--summary", "--timeline", "1", empty.string()});
    // An empty input is no error: status 1 is kept for runs that found something wrong, such as
    // the malformed packet below.
    EXPECT_EQ(none.status, 0);
    std::vector<json> lines = Lines(none.out);
    ASSERT_EQ(lines.size(), 1u) << none.out;  // no timeline line at all
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(lines[0]["time"], (json{{"earliest", nullptr}, {"latest", nullptr}, {"durationSeconds", nullptr}}));
    EXPECT_EQ(lines[0]["alerts"]["windows"], (json{{"packets", 0}, {"first", nullptr}, {"last", nullptr}}));

    // One packet that does not decode: counted, in a timeline line without a start.
    const Output malformed = Inspect({"--timeline", "1", "--summary", unknown.string()});
    EXPECT_EQ(malformed.status, 1);
    lines = Lines(malformed.out);
    ASSERT_EQ(lines.size(), 2u) << malformed.out;
    // The timeline comes before the summary even though --summary is given last here, so lines[0]
    // is the interval and lines[1] the totals.
    EXPECT_TRUE(lines[0]["start"].is_null());
    EXPECT_EQ(lines[0]["malformed"], 1);
    EXPECT_EQ(lines[1]["packets"], 1);
    EXPECT_EQ(lines[1]["damage"]["malformed"]["byReason"]["unknown-codec"]["packets"], 1);
    // The packet counts in the total and under its reason, but a malformed packet belongs to no
    // class.
    EXPECT_TRUE(lines[1]["byClass"].empty());
    fs::remove_all(dir);
}

TEST(InspectSummary, HelpNamesTheOptionsAndTheirValues) {
    const Output help = Inspect({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *word : {"--summary", "--pause", "--timeline", "SECONDS", "default 2"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // Values out of range end with status 2, distinct from the 1 that reports problems in the
    // recording: an interval must be above zero and a pause must not be negative.
    EXPECT_EQ(Inspect({"--timeline", "0", RecordingPath()}).status, 2);
    EXPECT_EQ(Inspect({"--pause", "-1", "--summary", RecordingPath()}).status, 2);
}

}  // namespace
