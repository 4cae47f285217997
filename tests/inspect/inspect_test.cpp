// Runs zorvel-inspect as a user would and checks what it prints against the
// sample generator's knowledge of each packet.
#include <zorvel.h>

#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

TEST_F(InspectTest, CommittedSamplesAreWhatTheGeneratorMakes) {
    uint64_t total = 0;
    for (const SampleStream &stream : zorvel::samples::SampleStreams()) {
        const Bytes made = stream.StreamBytes();
        const std::string committed = ReadFile(SamplePath(stream));
        EXPECT_EQ(std::string(made.begin(), made.end()), committed)
            << stream.fileName << " differs from the generator; rerun zorvel-make-samples samples";
        total += committed.size();
    }
    EXPECT_LT(total, uint64_t{1} << 20);
}

// The lines a sample stream must give, in order: its packets, one skipped
// range for each run of unframed packets, and its truncated end.
struct ExpectedLine {
    uint64_t offset;
    json fields;  // a subset of the line
    const zorvel::samples::SamplePacket *packet = nullptr;
};

std::vector<ExpectedLine> ExpectedLines(const SampleStream &stream) {
    std::vector<ExpectedLine> lines;
    const std::vector<uint64_t> offsets = stream.Offsets();
    std::optional<ExpectedLine> skipped;
    auto flush = [&] {
        if (skipped) {
            lines.push_back(*skipped);
            skipped.reset();
        }
    };
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        const auto &packet = stream.packets[i];
        if (packet.unframed) {
            if (!skipped) {
                skipped = ExpectedLine{offsets[i], {{"skipped", 0}, {"reason", packet.expected["reason"]}}};
            }
            skipped->fields["skipped"] = skipped->fields["skipped"].get<uint64_t>() + packet.bytes.size();
            continue;
        }
        flush();
        lines.push_back({offsets[i], packet.expected, &packet});
    }
    flush();
    if (!stream.truncatedTail.empty()) {
        lines.push_back({offsets.back(),
                         {{"truncated", true},
                          {"present", stream.truncatedTail.size()},
                          {"missing", stream.missingBytes}}});
    }
    return lines;
}

// `text` with every FILE replaced by `path`.
std::string Named(std::string text, const std::string &path) {
    for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + path.size())) {
        text.replace(at, 4, path);
    }
    return text;
}

// What the inspector says on standard error about each sample (FILE: the
// path it was given), as the damage the generator put into it calls for.
const std::map<std::string, std::string> kSampleMessages = {
    {"video.zpk", ""},
    {"audio.zpk", ""},
    {"metadata.zpk", ""},
    {"damaged.zpk",
     "zorvel-inspect: FILE: skipped 68 bytes at offset 312: codec code not in the codec table\n"
     "zorvel-inspect: FILE: truncated packet at offset 490: 174 bytes missing\n"},
    {"recording.zpk",
     "zorvel-inspect: FILE: skipped 37 bytes at offset 194318: codec code not in the codec table\n"
     "zorvel-inspect: FILE: truncated packet at offset 213683: 494 bytes missing\n"},
};

TEST_F(InspectTest, PrintsEveryPacketOfEachSampleFieldByField) {
    for (const SampleStream &stream : zorvel::samples::SampleStreams()) {
        SCOPED_TRACE(stream.fileName);
        const InspectRun run = Inspect({"--tlv", SamplePath(stream).string()});
        const std::vector<json> lines = run.Lines();
        const std::vector<ExpectedLine> expected = ExpectedLines(stream);
        ASSERT_EQ(lines.size(), expected.size()) << run.out;
        bool damaged = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            EXPECT_EQ(lines[i]["offset"], expected[i].offset);
            ExpectFields(expected[i].fields, lines[i], "");
            const bool malformed = expected[i].packet != nullptr && expected[i].packet->malformed;
            // Malformed packets and skipped bytes say why.
            EXPECT_EQ(lines[i].contains("error"), malformed || expected[i].fields.contains("skipped"))
                << lines[i].dump();
            if (malformed) {
                EXPECT_TRUE(lines[i]["error"].is_string());
                EXPECT_FALSE(lines[i].contains("codecType"));  // nothing decoded is claimed
            }
            damaged = damaged || malformed || expected[i].packet == nullptr;
        }
        ASSERT_EQ(kSampleMessages.count(stream.fileName), 1u);
        EXPECT_EQ(run.err, Named(kSampleMessages.at(stream.fileName), SamplePath(stream).string()));
        EXPECT_EQ(run.status, damaged ? 1 : 0);
    }
}

TEST_F(InspectTest, TlvListingOnlyOnRequestAndStandardInputReadsTheSame) {
    const SampleStream video = zorvel::samples::SampleStreams()[0];
    std::vector<json> withTlv = Inspect({"--tlv", SamplePath(video).string()}).Lines();
    const InspectRun plain = Inspect({}, SamplePath(video));  // no input named: standard input
    const InspectRun dash = Inspect({"-"}, SamplePath(video));
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, dash.out);
    const std::vector<json> lines = plain.Lines();
    ASSERT_EQ(lines.size(), withTlv.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(withTlv[i].contains("tlv"));
        withTlv[i].erase("tlv");
        EXPECT_EQ(lines[i], withTlv[i]);
    }
}

TEST_F(InspectTest, SummaryTotalsEveryInput) {
    const std::vector<SampleStream> streams = zorvel::samples::SampleStreams();
    std::vector<std::string> args{"--summary"};
    uint64_t packets = 0, bytes = 0, malformed = 0, malformedBytes = 0;
    std::map<std::string, std::pair<uint64_t, uint64_t>> codecs, classes;  // packets, bytes
    for (const SampleStream &stream : streams) {
        args.push_back(SamplePath(stream).string());
        for (const auto &packet : stream.packets) {
            if (packet.unframed) {
                continue;  // passed over as skipped bytes
            }
            packets += 1;
            bytes += packet.bytes.size();
            if (packet.malformed) {
                malformed += 1;
                malformedBytes += packet.bytes.size();
                continue;
            }
            // The one spelling: a PCMU packet counts as G711.
            const std::string code = packet.expected["codec"] == "PCMU" ? "G711" : packet.expected["codec"];
            for (auto [tallies, key] : {std::pair{&codecs, code},
                                        std::pair{&classes, packet.expected["class"].get<std::string>()}}) {
                auto &[count, size] = (*tallies)[key];
                count += 1;
                size += packet.bytes.size();
            }
        }
    }
    const InspectRun run = Inspect(args);
    EXPECT_EQ(run.status, 1);  // the damaged stream
    const std::vector<json> lines = run.Lines();
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const json &summary = lines[0];
    EXPECT_EQ(summary["packets"], packets);
    EXPECT_EQ(summary["bytes"], bytes);
    EXPECT_EQ(summary["damage"]["malformed"]["packets"], malformed);
    EXPECT_EQ(summary["damage"]["malformed"]["bytes"], malformedBytes);
    for (auto [key, tallies] : {std::pair{"byCodec", &codecs}, std::pair{"byClass", &classes}}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(summary[key].size(), tallies->size()) << summary[key].dump();
        for (const auto &[name, tally] : *tallies) {
            EXPECT_EQ(summary[key][name]["packets"], tally.first) << name;
            EXPECT_EQ(summary[key][name]["bytes"], tally.second) << name;
        }
    }
    // Earliest: the audio packets' default local time in the host's UTC+8;
    // latest: metadata.zpk's metj in its settled zone, UTC-12. Stream order
    // would give video.zpk's first packet and damaged.zpk's metx.
    EXPECT_EQ(summary["time"]["earliest"]["utcIso"], "2023-11-14T14:13:20.000Z");
    EXPECT_EQ(summary["time"]["latest"]["utcIso"], "2023-11-15T10:13:20.000Z");
    // The duration is the time the inputs' packets cover, each input
    // measured within itself: at most from the earliest to the latest.
    EXPECT_LE(summary["time"]["durationSeconds"].get<double>(), 20 * 3600);
    EXPECT_GT(summary["time"]["durationSeconds"].get<double>(), 0);
    const SampleStream &damaged = streams[3];
    const uint64_t tail = damaged.truncatedTail.size();
    EXPECT_EQ(summary["damage"]["truncated"], (json{{{"input", SamplePath(damaged).string()},
                                                     {"offset", damaged.Offsets().back()},
                                                     {"present", tail},
                                                     {"missing", damaged.missingBytes}}}));
}

TEST_F(InspectTest, TextFormatReadsAsTheJsonSays) {
    const SampleStream video = zorvel::samples::SampleStreams()[0];
    const InspectRun run = Inspect({"--format", "text", "--tlv", SamplePath(video).string()});
    EXPECT_EQ(run.status, 0);
    for (const char *line : {
             "packet at offset 636: h265, video, header 108 bytes, payload 1200 bytes\n",
             "  time zone: packet, UTC-05:00, daylight saving time\n",
             "  window 1: alert, level 5, rect 16 32 256 240\n",
             "  VU extension: tag 0 90, tag 16 1 2 3 4 5 256, tag 24 1\n",
             "  polygon 9: level 3, points 0 1 -32768 32767 0 0 1023 -2\n",
             "  TLV tag 104, length 1, bit shift 0: 01\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
    const InspectRun summary = Inspect({"--summary", "--format", "text", SamplePath(video).string()});
    EXPECT_NE(summary.out.find("packets: 4 packets, 2392 bytes\n"), std::string::npos) << summary.out;
}

// Packets far larger than the inspector's buffers: the payload is read past
// in pieces and the next packet is found where its length word says.
TEST_F(InspectTest, LargePacketsAreReadPastInBoundedPieces) {
    const Bytes large = PacketBuilder().Codec("h264").Payload(size_t{3} << 20).Build();
    const Bytes audio = PacketBuilder().Codec("G711").Frames({160}).Payload(160).Build();
    const InspectRun run = Inspect({Write("large.zpk", zorvel::test::Concat({large, audio, large})).string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<json> lines = run.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["payloadLength"], size_t{3} << 20);
    EXPECT_EQ(lines[1]["offset"], large.size());
    EXPECT_EQ(lines[1]["codec"], "G711");
    EXPECT_EQ(lines[2]["offset"], large.size() + audio.size());
}

TEST_F(InspectTest, TruncatedEndsNameOffsetAndMissingBytes) {
    const Bytes whole = PacketBuilder().Codec("h264").Payload(10000).Build();
    const Bytes small = PacketBuilder().Codec("metx").Payload(10).Build();
    struct Case {
        const char *what;
        size_t keep;     // bytes of `whole` (10024) left after `small` (30)
        size_t missing;  // without a whole length word: what the 20-byte header lacks, at least
        const char *message;
    } cases[] = {
        {"inside the length word", 3, 17, ": truncated packet at offset 30: 17 bytes missing\n"},
        {"inside the header", 15, 10009, ": truncated packet at offset 30: 10009 bytes missing\n"},
        {"inside the payload, past the decoded bytes", 6000, 4024,
         ": truncated packet at offset 30: 4024 bytes missing\n"},
        {"one byte short", 10023, 1, ": truncated packet at offset 30: 1 bytes missing\n"},
    };
    ASSERT_EQ(whole.size(), 10024u);
    ASSERT_EQ(small.size(), 30u);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(row.keep));
        const fs::path path = Write("cut.zpk", zorvel::test::Concat({small, cut}));
        const InspectRun run = Inspect({path.string()});
        EXPECT_EQ(run.status, 1);
        const std::vector<json> lines = run.Lines();
        ASSERT_EQ(lines.size(), 2u);  // the whole packet before it, then the cut one
        EXPECT_EQ(lines[1], (json{{"offset", 30}, {"truncated", true}, {"present", row.keep},
                                  {"missing", row.missing}}));
        EXPECT_EQ(run.err, "zorvel-inspect: " + path.string() + row.message);
    }
}

TEST_F(InspectTest, ProgressLineOnlyForLargeInputsOnATerminal) {
    const Bytes frame = PacketBuilder().Codec("h264").Payload(size_t{1} << 20).Build();
    Bytes large;
    for (int i = 0; i < 65; ++i) {
        large.insert(large.end(), frame.begin(), frame.end());
    }
    const fs::path path = Write("large.zpk", large);
    const std::string shown = InspectOnTerminal(path);
    EXPECT_NE(shown.find("zorvel-inspect: " + path.string() + ": "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" of 65 MiB ("), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");  // cleared at the end

    EXPECT_EQ(InspectOnTerminal(Write("small.zpk", frame)), "");
}

TEST_F(InspectTest, UsageAndUnreadableInputsExitWithTwo) {
    const InspectRun missing = Inspect({(dir_ / "no-such-file").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no-such-file"), std::string::npos);
    EXPECT_EQ(Inspect({"--format", "xml", "-"}).status, 2);
    EXPECT_EQ(Inspect({"--no-such-option"}).status, 2);
    // Negative sizes are refused, not read as the largest one.
    for (const std::string option : {"--max-packet", "--document-size"}) {
        const InspectRun negative = Inspect({option, "-1", "-"});
        EXPECT_EQ(negative.status, 2) << option;
        EXPECT_NE(negative.err.find("not a size: -1"), std::string::npos) << negative.err;
    }
    const InspectRun help = Inspect({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--summary"), std::string::npos);
}

// Output that cannot be written is a failure, also when the write that
// failed came before damage messages whose own flushes then found nothing left.
TEST_F(InspectTest, OutputThatCannotBeWrittenExitsWithTwo) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const fs::path recording = fs::path(ZORVEL_SAMPLES_DIR) / "recording.zpk";  // lines, and damage at its end
    const std::string messages = Inspect({"-"}, recording).err + Inspect({recording.string()}).err;
    for (const std::string &command : {std::string("exec \"$0\" \"$1\" >/dev/full"),
                                       std::string("exec \"$0\" --jobs 2 \"$1\" >/dev/full"),
                                       std::string("exec \"$0\" --format text - <\"$1\" >/dev/full"),
                                       std::string("cat \"$1\" | \"$0\" >/dev/full"),
                                       std::string("exec \"$0\" --summary \"$1\" >/dev/full")}) {
        SCOPED_TRACE(command);
        const InspectRun run = RunProgram({"/bin/sh", "-c", command, ZORVEL_INSPECT, recording.string()});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("zorvel-inspect: standard output: "), std::string::npos) << run.err;
        // Reading stopped there is no end of the stream: no truncated end it does not have.
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("standard output") == std::string::npos) {
                EXPECT_NE(messages.find(line + "\n"), std::string::npos) << line;
            }
        }
    }
}

// --no-search: a length word damaged into one that leads exactly to a later
// packet's start takes the packet between with it, as the library's reader
// does with the search off; with the search, that packet is found.
TEST_F(InspectTest, NoSearchLetsAClaimTakeThePacketsItCovers) {
    const Bytes first = PacketBuilder().Codec("metx").Timestamp(1700000000).Payload(40).Build();
    const Bytes second = PacketBuilder().Codec("metx").Timestamp(1700000001).Payload(40).Build();
    Bytes stream = first;
    stream[3] = static_cast<uint8_t>(stream[3] + second.size());  // the claim ends where the third starts
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), second.begin(), second.end());
    const fs::path path = Write("claim.zpk", stream);
    auto offsets = [](const InspectRun &run) {
        std::vector<std::string> seen;
        for (const json &line : run.Lines()) {
            seen.push_back(std::to_string(line["offset"].get<uint64_t>()) + (line.contains("damaged") ? "d" : ""));
        }
        return seen;
    };
    const InspectRun searched = Inspect({path.string()});
    EXPECT_EQ(searched.status, 1);
    EXPECT_EQ(offsets(searched), (std::vector<std::string>{"0", "0d", "60", "120"}));
    const InspectRun unsearched = Inspect({"--no-search", path.string()});
    EXPECT_EQ(unsearched.status, 0);
    EXPECT_EQ(offsets(unsearched), (std::vector<std::string>{"0", "120"}));
}

TEST_F(InspectTest, SeveralInputsTagEachLineWithItsInput) {
    const fs::path one = Write("one.zpk", PacketBuilder().Codec("metx").Build());
    const fs::path two = Write("two.zpk", PacketBuilder().Codec("metj").Build());
    const std::vector<json> lines = Inspect({one.string(), two.string()}).Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["input"], one.string());
    EXPECT_EQ(lines[1]["input"], two.string());
    EXPECT_EQ(lines[1]["offset"], 0);  // offsets count within each input
    const std::string text = Inspect({"--format", "text", one.string(), two.string()}).out;
    EXPECT_NE(text.find(two.string() + ": packet at offset 0: metj"), std::string::npos) << text;
}

}  // namespace
