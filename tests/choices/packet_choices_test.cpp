// The packet choices the inspector and the export tool share: option values
// read as a person types them, packets matched by codec value and to the
// millisecond, and the CLI11 options that fill them.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <set>
#include <string>
#include <vector>

#include "choice_options.h"
#include "codec_codes.h"
#include "guarded_buffer.h"
#include "packet_builder.h"
#include "packet_choices.h"
#include "utc_time.h"
#include "zorvel.h"

namespace {

using zorvel::choices::PacketChoices;

// The codes the tools accept are the library's: each gives, in a packet,
// the value the table says, and every codec value has a code.
TEST(CodecCodes, AreTheLibrarysCodes) {
    // Collects what the packets really decode to, for the reverse check below. A set fits because
    // several codes may share one codec, as PCMU and G711 do.
    std::set<uint32_t> values;
    for (const zorvel::choices::CodecCode &row : zorvel::choices::CodecCodes()) {
        SCOPED_TRACE(row.code);
        zorvel::test::GuardedBuffer packet(zorvel::test::PacketBuilder().Codec(row.code).Frames({8}).Build());
        PacketInfo info{};
        info.data = packet.data();
        // Must succeed before codecType is looked at; a failure here ends the whole test, not just
        // this row.
        ASSERT_EQ(Zorvel_Parse(&info), ZORVEL_OK);
        EXPECT_EQ(info.codecType, row.codecType);
        values.insert(row.codecType);
    }
    // The other direction: the loop above shows that no code is wrong, this one that no codec
    // value is left without a code.
    for (uint32_t value : {CodecJpeg, CodecH263, CodecMp4v, CodecH264, CodecH265, CodecDmyv, Codec7221, Codec729a,
                           CodecAac, CodecGamr, CodecSamr, CodecG711, CodecPcma, CodecG726, CodecDmya, CodecMetx,
                           CodecMetj}) {
        EXPECT_EQ(values.count(value), 1u) << Zorvel_CodecName(value);
    }
}

// Letter case is ignored and a trailing space is accepted, even after a full four-character code.
// A leading or inner space, a missing character or an extra one is refused.
TEST(CodecCodes, AreReadAsAPersonTypesThem) {
    const struct {
        const char *typed;
        uint32_t value;  // 0: refused
    } rows[] = {
        {"aac ", CodecAac}, {"aac", CodecAac}, {"AAC", CodecAac},  // the space is optional
        {"PCMU", CodecG711}, {"pcmu", CodecG711}, {"G711", CodecG711},  // two codes, one codec
        {"h264", CodecH264}, {"H264", CodecH264}, {"h264 ", CodecH264},
        {"729a", Codec729a}, {"DMYV", CodecDmyv}, {"metj", CodecMetj},
        {"", 0}, {" ", 0}, {"aa", 0}, {"h26", 0}, {"h2644", 0}, {" h264", 0}, {"i264", 0}, {"G 711", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("\"") + row.typed + "\"");
        const std::optional<uint32_t> value = zorvel::choices::CodecOfCode(row.typed);
        // A refusal becomes 0 here, which works as a marker only while no codec has the value 0.
        EXPECT_EQ(value.value_or(0), row.value);
    }
}

// A date alone means its midnight, a missing zone means UTC, and an offset is taken off:
// 23:13:20.1+01:00 is 22:13:20.1 UTC, or 1700000000100.
TEST(UtcInstant, ReadsSecondsAndIsoTimesToTheMillisecond) {
    const struct {
        const char *text;
        int64_t milliseconds;
        // Set when something other than zero is cut off below the millisecond: .2500001 gives 250
        // and true, while .0000 has a fourth digit but loses nothing and stays false.
        bool finer;
    } rows[] = {
        {"1700000000", 1700000000000, false},
        {"1700000000.5", 1700000000500, false},
        {"1700000000,25", 1700000000250, false},
        {"1700000000.250", 1700000000250, false},
        {"1700000000.2500001", 1700000000250, true},  // past the millisecond: only which side
        {"1700000000.0000", 1700000000000, false},
        {"0.001", 1, false},
        {"2023-11-14", 1699920000000, false},
        {"2023-11-14T22:13:20Z", 1700000000000, false},
        {"2023-11-14T22:13:20.75Z", 1700000000750, false},
        {"2023-11-14 22:13:20.750", 1700000000750, false},
        {"2023-11-14T23:13:20.1+01:00", 1700000000100, false},
        {"2023-11-14T21:13:20.0009-01:00", 1700000000000, true},
        {"2023-11-14T22:13", 1699999980000, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const auto instant = zorvel::choices::ParseUtcInstant(row.text);
        // Has to stop the test on failure, since the next lines dereference the optional.
        ASSERT_TRUE(instant.has_value());
        EXPECT_EQ(instant->milliseconds, row.milliseconds);
        EXPECT_EQ(instant->finer, row.finer);
    }
    // A fraction needs digits on both sides of its point and a seconds field before it. Dates and
    // hours out of range, such as February 30 or hour 24, are refused, not carried over. The last
    // number would not fit 64 bits once turned into milliseconds.
    for (const char *text : {"", "1.", ".5", "1.5.5", "1.x", "1e5", "-5", "1700000000 ", "2023-11-14T22:13.5Z",
                             "2023-11-14T22:13:20.Z", "2023-11-14T22:13:20.5Zx", "2023-11-14T22:13:20Z+01:00",
                             "2023-02-30", "2023-11-14T24:00:00", "1234567890123456789"}) {
        EXPECT_FALSE(zorvel::choices::ParseUtcInstant(text).has_value()) << text;
    }
}

// Choices of different kinds narrow each other, while a kind that was not given lets every packet
// through.
TEST(PacketChoices, MatchClassAndCodecByCodecValue) {
    PacketChoices pcmu;
    ASSERT_EQ(pcmu.AddCodec("PCMU"), "");
    EXPECT_TRUE(pcmu.Selects(CodecG711, 0, 0));  // a "G711" and a "PCMU" packet alike
    EXPECT_FALSE(pcmu.Selects(CodecPcma, 0, 0));
    PacketChoices audio;
    ASSERT_EQ(audio.AddClass("Audio"), "");
    EXPECT_TRUE(audio.Selects(CodecDmya, 0, 0));
    EXPECT_FALSE(audio.Selects(CodecDmyv, 0, 0));
    EXPECT_FALSE(audio.Selects(0, 0, 0));  // no codec, no class
    // metx is not an audio codec, so class and codec now exclude each other: metx fails on its
    // class, aac on its codec.
    ASSERT_EQ(audio.AddCodec("metx"), "");  // both must hold
    EXPECT_FALSE(audio.Selects(CodecMetx, 0, 0));
    EXPECT_FALSE(audio.Selects(CodecAac, 0, 0));
    // Without choices even codec value 0 passes, which the audio class turned away above.
    EXPECT_TRUE(PacketChoices{}.Selects(0, 0, 0));
    EXPECT_FALSE(PacketChoices{}.Any());
}

TEST(PacketChoices, WindowHoldsItsEndsToTheMillisecond) {
    PacketChoices window;
    ASSERT_EQ(window.SetSince("10.0005"), "");  // between 10.000 and 10.001
    ASSERT_EQ(window.SetUntil("12.2509"), "");  // between 12.250 and 12.251
    EXPECT_TRUE(window.HasWindow());
    const struct {
        int64_t seconds;
        // A value above 999 is capped, not carried into the seconds: 11 s with 5000 ms counts as
        // 11.999 and is inside, where a carry would make it 16.000 and outside.
        uint32_t milliseconds;
        bool chosen;
    } rows[] = {
        {10, 0, false}, {10, 1, true}, {12, 250, true}, {12, 251, false}, {9, 999, false},
        {12, 5000, false},  // no sound packet has it: read as 999
        {11, 5000, true},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(window.Selects(CodecH264, row.seconds, row.milliseconds), row.chosen)
            << row.seconds << " s " << row.milliseconds << " ms";
    }
    // The two ends are written in different notations but name the same instant, so they also show
    // that both forms are read to the same millisecond.
    PacketChoices exact;
    ASSERT_EQ(exact.SetSince("2023-11-14T22:13:20.5Z"), "");
    ASSERT_EQ(exact.SetUntil("1700000000.5"), "");  // one millisecond long, both ends in
    EXPECT_TRUE(exact.Selects(CodecH264, 1700000000, 500));
    EXPECT_FALSE(exact.Selects(CodecH264, 1700000000, 499));
    EXPECT_FALSE(exact.Selects(CodecH264, 1700000000, 501));
}

// Runs `args` through an app with the choice options alone.
std::pair<PacketChoices, std::string> Parse(std::vector<std::string> args) {
    CLI::App app("test", "tool");
    PacketChoices choices;
    zorvel::choices::AddPacketChoiceOptions(app, choices, "export only");
    // args is this function's own copy, so turning it round leaves the caller's row as it was.
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError &error) {
        // The choices are returned as far as they were filled; callers look at the message first.
        return {choices, error.what()};
    }
    return {choices, ""};
}

TEST(ChoiceOptions, FillTheChoicesFromTheCommandLine) {
    const auto [choices, problem] = Parse({"--class", "VIDEO", "--codec", "aac", "--codec", "PCMU", "--codec", "g711",
                                           "--class", "audio", "--since", "1700000000.5", "--until",
                                           "2023-11-14T22:14:00Z"});
    ASSERT_EQ(problem, "");
    // A repeated option adds to the list, and the order typed is kept.
    EXPECT_EQ(choices.classes, (std::vector<uint32_t>{ZORVEL_MEDIA_VIDEO, ZORVEL_MEDIA_AUDIO}));
    // Duplicates are dropped by codec value, not by spelling, so three options leave two entries.
    EXPECT_EQ(choices.codecs, (std::vector<uint32_t>{CodecAac, CodecG711}));  // PCMU and G711: one codec
    EXPECT_EQ(choices.since, 1700000000500);
    // 22:14:00 is 40 seconds after 22:13:20, which is 1700000000.
    EXPECT_EQ(choices.until, 1700000040000);
}

TEST(ChoiceOptions, RefuseWhatTheyCannotReadNamingTheOption) {
    const struct {
        std::vector<std::string> args;
        // Only a part is compared, so the wording around it may change without breaking the test.
        const char *said;  // part of the message
    } rows[] = {
        {{"--class", "other"}, "--class: not a media class: \"other\""},
        {{"--codec", "aa"}, "--codec: not a codec code: \"aa\" (jpeg, h263"},
        {{"--since", "yesterday"}, "--since: not a UTC time"},
        {{"--until", "2023-02-30"}, "--until: not a UTC time"},
        {{"--since", "20", "--until", "10"}, "ends before it starts"},
        {{"--until", "10", "--since", "20"}, "ends before it starts"},  // either order
        {{"--since", "10.0005", "--until", "10.0001"}, "ends before it starts"},
    };
    // The window is checked in both option orders, so the refusal cannot hinge on which end is
    // read last. In the final row the start rounds up to 10.001 and the end down to 10.000, which
    // leaves no millisecond between them.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        const std::string problem = Parse(row.args).second;
        EXPECT_NE(problem.find(row.said), std::string::npos) << problem;
    }
    EXPECT_EQ(Parse({"--since", "10", "--until", "10"}).second, "");  // one instant is a window
    CLI::App app("test", "tool");
    PacketChoices choices;
    zorvel::choices::AddPacketChoiceOptions(app, choices, "export only");
    // The help must carry the verb passed in above, since each tool words the same options for its
    // own action, and it must list the codes a user can type.
    const std::string help = app.help();
    EXPECT_NE(help.find("export only packets of this codec"), std::string::npos) << help;
    EXPECT_NE(help.find("PCMU"), std::string::npos) << help;
}

}  // namespace
