// The inspector's choices of what to show: filters, metadata documents, the
// time rule for the host's zone, and the small usage promises.
#include <set>

#include "time_zone_scope.h"
#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

// The video, audio and metadata samples as one recording.
Bytes MixedSamples() {
    const std::vector<SampleStream> streams = zorvel::samples::SampleStreams();
    // The fourth sample, the damaged one, stays out of the recording, so the runs over it can be
    // expected to exit with 0.
    return zorvel::test::Concat({streams[0].StreamBytes(), streams[1].StreamBytes(), streams[2].StreamBytes()});
}

// One unfiltered run gives the baseline, and each filter's output is predicted by applying a rule
// to those parsed lines. The fixed count of 16 guards the method: an empty baseline would make
// every comparison below hold without testing anything.
TEST_F(InspectTest, FiltersChooseWhatIsShownAndCounted) {
    const fs::path path = Write("mixed.zpk", MixedSamples());
    const std::vector<json> all = Inspect({path.string()}).Lines();
    ASSERT_EQ(all.size(), 16u);
    // Which lines of `all` each filter keeps, by a rule on the line's fields.
    struct Case {
        // Options only. The loop appends the path, and for the second run it puts --summary in
        // front.
        std::vector<std::string> args;
        // Restates the filter in terms of the printed JSON fields. Both time bounds are inclusive,
        // hence >= and <=.
        std::function<bool(const json &)> keeps;
    } cases[] = {
        {{"--class", "audio"}, [](const json &l) { return l["class"] == "audio"; }},
        {{"--class", "video", "--class", "metadata"}, [](const json &l) { return l["class"] != "audio"; }},
        {{"--codec", "aac "}, [](const json &l) { return l["codec"] == "aac "; }},
        // One spelling per codec: a PCMU packet is G711.
        {{"--codec", "G711", "--codec", "metj"},
         [](const json &l) { return l["codec"] == "G711" || l["codec"] == "PCMU" || l["codec"] == "metj"; }},
        // The video sample's windows, polygons, temperature alert and outputs.
        {{"--alerts"}, [](const json &l) { return l["class"] == "video" && l["codec"] != "jpeg"; }},
        {{"--since", "2023-11-14T22:13:20Z"}, [](const json &l) { return l["timestamp"]["utc"] >= 1700000000; }},
        {{"--until", "1699971200"}, [](const json &l) { return l["timestamp"]["utc"] <= 1699971200; }},
        {{"--since", "2023-11-14T06:00:00+08:00", "--until", "2023-11-14 23:00"},
         [](const json &l) { return l["timestamp"]["utc"] >= 1699912800 && l["timestamp"]["utc"] <= 1700002800; }},
        {{"--class", "audio", "--codec", "metx"}, [](const json &) { return false; }},
        // Every code of the table, as a person types it: PCMU names the
        // codec G711 names, aac needs no space, case is ignored.
        {{"--codec", "PCMU"}, [](const json &l) { return l["codecName"] == "G711"; }},
        {{"--codec", "aac", "--class", "AUDIO"}, [](const json &l) { return l["codec"] == "aac "; }},
        // To the millisecond: the h264 packet is at .250, the audio at .000.
        {{"--since", "1700000000.25"},
         [](const json &l) { return l["timestamp"]["utc"].get<int64_t>() * 1000 + l["timestamp"]["milliseconds"].get<int64_t>() >= 1700000000250; }},
        {{"--until", "2023-11-14T22:13:20.2499Z"},
         [](const json &l) { return l["timestamp"]["utc"].get<int64_t>() * 1000 + l["timestamp"]["milliseconds"].get<int64_t>() <= 1700000000249; }},
    };
    // The time rows rest on 1700000000 being 2023-11-14T22:13:20Z. 06:00 at +08:00 is 22:00Z of
    // the day before, 1699912800, and "2023-11-14 23:00", which names no zone, is read as UTC and
    // gives 1700002800. The bound .2499 keeps packets up to .249 and so leaves out the one at
    // .250, which the bound .25 given to --since keeps.
    for (const Case &row : cases) {
        std::string name;
        for (const std::string &arg : row.args) {
            name += arg + " ";
        }
        SCOPED_TRACE(name);
        std::vector<json> expected;
        // Walks the baseline in its own order, so the vector comparison below also checks that
        // filtering neither reorders lines nor changes their fields.
        for (const json &line : all) {
            if (row.keeps(line)) {
                expected.push_back(line);
            }
        }
        std::vector<std::string> args = row.args;
        args.push_back(path.string());
        const InspectRun shown = Inspect(args);
        // A filter that matches nothing is no error: the row with audio and metx expects no lines,
        // yet status 0 and a summary that counts 0 packets.
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.Lines(), expected);
        args.insert(args.begin(), "--summary");
        const std::vector<json> summary = Inspect(args).Lines();
        ASSERT_EQ(summary.size(), 1u);
        EXPECT_EQ(summary[0]["packets"], expected.size());
    }
    // A count fixed by hand. The --alerts row above would also pass if the baseline held no such
    // packets at all.
    EXPECT_EQ(Inspect({"--alerts", path.string()}).Lines().size(), 3u);  // as the generator put them
}

TEST_F(InspectTest, FiltersRefuseWhatTheyCannotRead) {
    // Only the first row spells out its type. The element type of the list is deduced from it, and
    // the bare braces after it convert to that type. The loop variable is a copy because the body
    // appends to it.
    for (std::vector<std::string> args : {std::vector<std::string>{"--class", "other"},
                                          {"--codec", "aa"},
                                          {"--codec", "PCM"},
                                          {"--since", "2023-11-14T22:13.5Z"},  // a fraction needs seconds
                                          {"--since", "20", "--until", "10"},  // a window that ends first
                                          {"--since", "yesterday"},
                                          {"--until", "2023-02-30"},
                                          {"--since", "2023-11-14T25:00:00Z"},
                                          {"--max-packet", "10"},
                                          {"--max-packet", "1T"},
                                          {"--max-packet", "-1"},
                                          {"--jobs", "0"},
                                          // nan passes a range check: no comparison holds
                                          {"--idle", "nan"},
                                          {"--idle", "0"},
                                          {"--idle", "-1"},
                                          {"--idle", "soon"},
                                          {"--pause", "nan"},
                                          {"--timeline", "-nan"},
                                          // and "-": two inputs, of which the second would never be read
                                          {"--follow", "recording.zpk"},
                                          {"--document-size", "-1"}}) {
        args.push_back("-");
        const InspectRun run = Inspect(args);
        // Status 2 means a refused command line. It has to stay distinct from 1, which reports
        // damage in the input.
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(run.err.rfind("--", 0), 0u) << run.err;  // the message names the option
    }
}

// The limit counts bytes of the packet's document, not of the printed text. The mixed document has
// 10 bytes and prints as 12, since the stray 0xFF becomes the three-byte replacement character,
// yet a limit of 10 shows it whole. A limit of 7 falls inside the three bytes of the euro sign, so
// the text ends before it, after 5 bytes of the document.
TEST_F(InspectTest, MetadataDocumentsAreShownAndCut) {
    const std::string xml = "<event><motion zone=\"1\"/></event>";
    // "é" is two bytes, "€" three; 0xFF is no UTF-8 at all.
    const std::string mixed = std::string("ab\xC3\xA9") + "\xFF" + "\xE2\x82\xAC" + "cd";
    const fs::path path =
        Write("documents.zpk", zorvel::test::Concat({PacketBuilder().Codec("metx").Payload(Bytes(xml.begin(), xml.end())).Build(),
                                                     PacketBuilder().Codec("metj").Payload(Bytes(mixed.begin(), mixed.end())).Build()}));
    // The expected literals break off after \xAC because c and d are hexadecimal digits: written
    // in one piece, they would be read as part of the escape.
    struct Case {
        const char *limit;
        std::string xml;
        bool xmlCut;
        std::string mixed;
        bool mixedCut;
    } cases[] = {
        {"1024", xml, false, "ab\xC3\xA9\xEF\xBF\xBD\xE2\x82\xAC" "cd", false},
        {"10", xml.substr(0, 10), true, "ab\xC3\xA9\xEF\xBF\xBD\xE2\x82\xAC" "cd", false},
        {"3", xml.substr(0, 3), true, "ab", true},  // never half a character
        {"7", xml.substr(0, 7), true, "ab\xC3\xA9\xEF\xBF\xBD", true},
        {"0", "", true, "", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.limit);
        const std::vector<json> lines = Inspect({"--document-size", row.limit, path.string()}).Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["document"], row.xml);
        EXPECT_EQ(lines[0]["documentCut"], row.xmlCut);
        EXPECT_EQ(lines[1]["document"], row.mixed);
        EXPECT_EQ(lines[1]["documentCut"], row.mixedCut);
    }
    // The text format has to mark the cut too. The first 10 bytes of the XML are its 7-byte
    // opening tag and "<mo".
    const std::string text = Inspect({"--format", "text", "--document-size", "10", path.string()}).out;
    EXPECT_NE(text.find("  document (cut): \"<event><mo\"\n"), std::string::npos) << text;
}

// Packets in the host's zone under a zone with daylight saving time, read
// whatever the date of the run: July's local times are summer time.
TEST_F(InspectTest, HostZoneDaylightSavingIsJudgedAtThePacketsDate) {
    const char *previous = std::getenv("TZ");
    // Copied before TZ is changed, because setenv may invalidate the pointer that getenv returned.
    const std::string kept = previous ? previous : "";
    // The string carries its own rule, so no zone file is needed: five hours west of UTC, with
    // daylight saving from the second Sunday of March to the first Sunday of November.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    const uint32_t julyNoon = 1688212800, januaryNoon = 1673784000;  // 2023-07-01 and 2023-01-15, 12:00
    const fs::path path = Write("zones.zpk",
                                zorvel::test::Concat({PacketBuilder().Codec("metx").Timestamp(julyNoon).Build(),
                                                      PacketBuilder().Codec("metx").Timestamp(januaryNoon).Build(),
                                                      PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(julyNoon).Build()}));
    const std::vector<json> dated = Inspect({path.string()}).Lines();
    const std::vector<json> now = Inspect({"--zone-at-call", path.string()}).Lines();
    // Put back before the first assertion, since a failing ASSERT returns from the test at once
    // and would leave the changed zone to the tests after it.
    setenv("TZ", kept.c_str(), 1);
    ASSERT_EQ(dated.size(), 3u);
    ASSERT_EQ(now.size(), 3u);
    // utcOffset is the standard offset in both seasons, and daylight saving shows only in dstBias.
    // Local time is UTC + utcOffset - dstBias, so noon in July is 12:00 + 5 h - 1 h = 16:00 UTC,
    // and noon in January is 17:00 UTC.
    const json summer = {{"source", "host"}, {"utcOffset", -18000}, {"dst", true}, {"dstBias", -3600}, {"rule", "packet-date"}};
    const json winter = {{"source", "host"}, {"utcOffset", -18000}, {"dst", false}, {"dstBias", 0}, {"rule", "packet-date"}};
    EXPECT_EQ(dated[0]["timeZone"], summer);
    EXPECT_EQ(dated[0]["timestamp"]["utc"], julyNoon + 4 * 3600);
    EXPECT_EQ(dated[0]["timestamp"]["utcIso"], "2023-07-01T16:00:00Z");
    EXPECT_EQ(dated[1]["timeZone"], winter);
    EXPECT_EQ(dated[1]["timestamp"]["utc"], januaryNoon + 5 * 3600);
    EXPECT_EQ(dated[2]["timeZone"], summer);  // a UTC time judged at its own date
    EXPECT_EQ(dated[2]["timestamp"]["utc"], julyNoon);
    EXPECT_EQ(dated[2]["timestamp"]["local"], julyNoon - 4 * 3600);
    // The library's rule: one state, today's, for every packet.
    for (const json &line : now) {
        EXPECT_EQ(line["timeZone"]["rule"], "now");
        // Whether daylight saving holds today depends on the date of the run, so the lines are
        // compared with the first one instead of a fixed value.
        EXPECT_EQ(line["timeZone"]["dst"], now[0]["timeZone"]["dst"]);
    }
    // The same conversion with whatever state the run reported: July's noon comes out as 16:00 UTC
    // when the test runs in summer time and as 17:00 otherwise.
    EXPECT_EQ(now[0]["timestamp"]["utc"].get<int64_t>(),
              int64_t{julyNoon} - now[0]["timeZone"]["utcOffset"].get<int64_t>() +
                  now[0]["timeZone"]["dstBias"].get<int64_t>());
    // A packet with its own zone has no rule to choose.
    const std::vector<json> own = Inspect({SamplePath(zorvel::samples::SampleStreams()[2]).string()}).Lines();
    EXPECT_FALSE(own[1]["timeZone"].contains("rule"));
}

// Zones whose daylight saving shift is not an hour, or that have none:
// the printed standard offset and shift are the zone's own.
TEST_F(InspectTest, HostZoneOffsetsAreTheZonesOwn) {
    const uint32_t januaryNoonUtc = 1705320000, julyNoonUtc = 1721044800;  // 2024-01-15 and 2024-07-15
    const fs::path path = Write("year.zpk", zorvel::test::Concat({
                                                PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(januaryNoonUtc).Build(),
                                                PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(julyNoonUtc).Build(),
                                            }));
    struct Row {
        const char *zone;
        // Lord Howe lies in the southern hemisphere, so its shift of half an hour applies in
        // January: 37800 + 1800 = 39600 puts noon UTC at 23:00 local time, while in July it is
        // 22:30. Kolkata is at 17:30 on both dates.
        int32_t januaryBias, julyBias, utcOffset;
    };
    zorvel::test::TimeZoneScope scope("UTC");
    for (const Row &row : {Row{"Australia/Lord_Howe", -1800, 0, 37800}, Row{"Asia/Kolkata", 0, 0, 19800}}) {
        SCOPED_TRACE(row.zone);
        // The C library falls back to UTC for a zone name it cannot find, which would look like a
        // wrong offset here. The skip ends the whole test, including any zones not yet tried.
        if (!fs::exists(fs::path("/usr/share/zoneinfo") / row.zone)) {
            GTEST_SKIP() << "zone file " << row.zone << " missing: install the system's tzdata";
        }
        scope.Set(row.zone);
        const std::vector<json> lines = Inspect({path.string()}).Lines();
        ASSERT_EQ(lines.size(), 2u);
        const int32_t biases[] = {row.januaryBias, row.julyBias};
        const uint32_t stamps[] = {januaryNoonUtc, julyNoonUtc};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(lines[i]["timeZone"]["utcOffset"], row.utcOffset);
            EXPECT_EQ(lines[i]["timeZone"]["dstBias"], biases[i]);
            EXPECT_EQ(lines[i]["timestamp"]["utc"], stamps[i]);
            // Ties the three printed values together: subtracting the negative bias moves local
            // time forward.
            EXPECT_EQ(lines[i]["timestamp"]["local"], stamps[i] + row.utcOffset - biases[i]);
        }
    }
}

TEST_F(InspectTest, FormatTakesOnlyItsNamesAndHelpShowsThemPlainly) {
    EXPECT_EQ(Inspect({"--format", "0", "-"}).status, 2);
    EXPECT_EQ(Inspect({"--format", "1", "-"}).status, 2);
    // The control for the two runs above: the same input is accepted with a proper name, so it is
    // the numbers that were refused.
    EXPECT_EQ(Inspect({"--format", "text", "-"}).status, 0);
    const std::string help = Inspect({"--help"}).out;
    // The space after "text" makes sure that the list of names ends there.
    EXPECT_NE(help.find("--format json|text "), std::string::npos) << help;
    EXPECT_EQ(help.find("->"), std::string::npos) << help;
    for (const char *option : {"--class", "--codec", "--alerts", "--since", "--until", "--document-size",
                               "--zone-at-call", "--max-packet", "--jobs"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST_F(InspectTest, ProgressLineStaysOffWhenStandardOutputIsTheTerminalToo) {
    // One packet with a payload of 1 MiB, built once and repeated 65 times, makes an input of more
    // than 65 MiB.
    const Bytes frame = PacketBuilder().Codec("h264").Payload(size_t{1} << 20).Build();
    Bytes large;
    for (int i = 0; i < 65; ++i) {
        large.insert(large.end(), frame.begin(), frame.end());
    }
    const std::string shown = InspectOnTerminal(Write("large.zpk", large), /*outputToo=*/true);
    // Proves that the run reached its summary, so a missing progress line cannot be explained by
    // an early failure.
    EXPECT_NE(shown.find("\"packets\":65"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("MiB"), std::string::npos) << shown;
}

TEST_F(InspectTest, SampleMakerHelpPrintsItsUsage) {
    std::vector<std::string> words{ZORVEL_MAKE_SAMPLES, "--help"};
    const InspectRun run = RunProgram(words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: zorvel-make-samples DIR\n", 0), 0u) << run.out;
    // The word stands where DIR is expected and must not be taken for the name of a directory to
    // fill.
    EXPECT_FALSE(fs::exists(dir_ / "--help"));
    // Without DIR the command line is refused, with the same status 2 as the inspector uses.
    EXPECT_EQ(RunProgram({ZORVEL_MAKE_SAMPLES}).status, 2);
}

}  // namespace
