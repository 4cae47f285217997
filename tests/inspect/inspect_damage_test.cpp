// Damage as the inspector shows it: damaged packets marked, bytes counted as
// the packets really covered them, the exit status, damage lines dated into
// a time window, and a summary that one implausible date does not upset.
#include <algorithm>
#include <map>

#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

Bytes Metadata(uint32_t utc) { return PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(utc).Payload(40).Build(); }
Bytes Garbage(size_t count) { return Bytes(count, 0xFF); }

// Ten video packets of a second, the fourth with its length word damaged to
// claim 2 GiB: everything after it lies inside that claim.
struct HiddenDamage {
    Bytes bytes;
    std::vector<uint64_t> offsets;
    uint64_t damagedOffset = 0, damagedSize = 0;
};

HiddenDamage HiddenDamageFile() {
    HiddenDamage file;
    for (uint32_t i = 0; i < 10; ++i) {
        const Bytes packet =
            PacketBuilder().Codec("h264").UtcTimestamp().Timestamp(1700000000).Milliseconds(static_cast<uint16_t>(i * 100)).Payload(200 + i).Build();
        file.offsets.push_back(file.bytes.size());
        if (i == 3) {
            file.damagedOffset = file.bytes.size();
            file.damagedSize = packet.size();
        }
        file.bytes.insert(file.bytes.end(), packet.begin(), packet.end());
    }
    file.bytes[file.damagedOffset] = 0x7F;  // 0x7F0000xx + 4 bytes claimed
    return file;
}

TEST_F(InspectTest, HiddenDamageIsReportedAndBytesStayWithinTheFile) {
    const HiddenDamage file = HiddenDamageFile();
    const fs::path path = Write("hidden.zpk", file.bytes);
    // Packets of 224 to 233 bytes; the fourth, at 675, has 227 bytes and
    // claims 4 + 0x7F0000DF.
    ASSERT_EQ(file.damagedOffset, 675u);
    ASSERT_EQ(file.damagedSize, 227u);

    const InspectRun lines = Inspect({path.string()});
    EXPECT_EQ(lines.status, 1) << lines.err;
    std::vector<uint64_t> packets;
    std::vector<json> damage;
    for (const json &line : lines.Lines()) {
        (line.contains("damaged") ? damage.push_back(line) : packets.push_back(line["offset"].get<uint64_t>()));
    }
    EXPECT_EQ(packets, file.offsets);  // the packets inside the claim all come out
    ASSERT_EQ(damage.size(), 1u) << lines.out;
    EXPECT_EQ(damage[0], (json{{"offset", 675},
                               {"damaged", true},
                               {"covered", 227},
                               {"claimed", 2130706659},
                               {"error", "its length word claims bytes that a later packet holds"}}));
    EXPECT_EQ(lines.err, "zorvel-inspect: " + path.string() +
                             ": damaged packet at offset 675: it covers 227 bytes, its length word claimed "
                             "2130706659\n");

    const InspectRun text = Inspect({"--format", "text", path.string()});
    EXPECT_NE(text.out.find("damaged packet at offset 675: covers 227 bytes of the 2130706659 its length word "
                            "claimed\n"),
              std::string::npos)
        << text.out;

    for (const char *maxPacket : {"64M", "1K"}) {
        SCOPED_TRACE(maxPacket);
        const InspectRun summary = Inspect({"--summary", "--max-packet", maxPacket, path.string()});
        EXPECT_EQ(summary.status, 1);
        ASSERT_EQ(summary.Lines().size(), 1u) << summary.out;
        const json totals = summary.Lines()[0];
        EXPECT_EQ(totals["packets"], 10);
        EXPECT_EQ(totals["bytes"], 2285);  // 224 + ... + 233: every byte, each once, none invented
        EXPECT_EQ(totals["byClass"]["video"]["bytes"], file.bytes.size());
        EXPECT_EQ(totals["damage"]["damaged"]["packets"], 1);
        EXPECT_EQ(totals["damage"]["damaged"]["list"][0]["claimed"], 2130706659);
        EXPECT_EQ(totals["damage"]["skipped"]["bytes"], 0);
    }
}

// Damage lines are dated by the last packet with a time before them: those
// outside the window are left out (lines, messages and totals), those before
// any such packet stay; the exit status tells of all of them.
TEST_F(InspectTest, DamageLinesOutsideTheWindowAreLeftOut) {
    const Bytes last = Metadata(301);
    const Bytes malformed = PacketBuilder().Codec("i264").Payload(30).Build();  // a codec bit flipped
    const Bytes stream = zorvel::test::Concat({Garbage(5), Metadata(100), malformed, Metadata(101), Garbage(6),
                                               Metadata(200), malformed, Metadata(201), Garbage(7), Metadata(300),
                                               Garbage(8), Bytes(last.begin(), last.begin() + 30)});
    const fs::path path = Write("dated.zpk", stream);
    auto damage = [](const InspectRun &run) {
        std::vector<std::string> kinds;
        for (const json &line : run.Lines()) {
            if (line.contains("skipped")) {
                kinds.push_back("skipped " + line["skipped"].dump());
            } else if (line.contains("truncated")) {
                kinds.push_back("truncated");
            } else if (line.contains("error")) {
                kinds.push_back("malformed");
            }
        }
        return kinds;
    };
    const InspectRun all = Inspect({path.string()});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(damage(all), (std::vector<std::string>{"skipped 5", "malformed", "skipped 6", "malformed", "skipped 7",
                                                     "skipped 8", "truncated"}));

    const InspectRun window = Inspect({"--since", "150", "--until", "250", path.string()});
    EXPECT_EQ(window.status, 1);
    // Before any packet: kept; after 100 and 101: out; after 200 and 201:
    // in; after 300: out. A malformed packet is dated so too: it has no
    // class or codec, but a place in time.
    EXPECT_EQ(damage(window), (std::vector<std::string>{"skipped 5", "malformed", "skipped 7"}));
    EXPECT_EQ(window.Lines().size(), 5u);  // and the packets at 200 and 201
    EXPECT_EQ(window.err.find("skipped 6"), std::string::npos) << window.err;
    EXPECT_EQ(window.err.find("truncated"), std::string::npos) << window.err;

    const InspectRun summary = Inspect({"--summary", "--since", "150", "--until", "250", path.string()});
    EXPECT_EQ(summary.status, 1);
    const json ranges = summary.Lines().at(0)["damage"]["skipped"]["ranges"];
    ASSERT_EQ(ranges.size(), 2u) << ranges.dump();
    EXPECT_EQ(ranges[0]["skipped"], 5);
    EXPECT_EQ(ranges[1]["skipped"], 7);
    EXPECT_TRUE(summary.Lines()[0]["damage"]["truncated"].empty());
    EXPECT_EQ(summary.Lines()[0]["damage"]["malformed"]["packets"], 1);
    EXPECT_EQ(summary.Lines()[0]["packets"], 3);

    // Choices of class or codec leave damage lines alone; a malformed
    // packet, which they cannot answer, they leave out.
    EXPECT_EQ(damage(Inspect({"--class", "video", path.string()})),
              (std::vector<std::string>{"skipped 5", "skipped 6", "skipped 7", "skipped 8", "truncated"}));
}

// Under --jobs a piece may start with damage before its first packet with a
// time: the pieces before it date that damage, as one pass would.
TEST_F(InspectTest, DamageAtThePieceStartIsDatedByThePiecesBefore) {
    Bytes stream;
    while (stream.size() < 65536) {  // outside the window; the cut comes after them
        const Bytes packet = PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(100).Payload(997).Build();
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    // A known codec with sound framing where the cut is sought, that does not decode.
    const Bytes malformed = PacketBuilder().Codec("h264").Tlv({0, 0, 0}).Payload(10).Build();
    for (const Bytes &part : {malformed, malformed, Garbage(9)}) {
        stream.insert(stream.end(), part.begin(), part.end());
    }
    while (stream.size() < 140000) {  // inside the window
        const Bytes packet = PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(200).Payload(997).Build();
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const fs::path path = Write("pieces.zpk", stream);
    for (const char *format : {"json", "text"}) {
        const InspectRun one = Inspect({"--format", format, "--since", "150", path.string()});
        const InspectRun two = Inspect({"--jobs", "2", "--format", format, "--since", "150", path.string()});
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(two.status, 1);
        EXPECT_EQ(one.out.find("skipped"), std::string::npos) << one.out.substr(0, 400);  // dated by the 100s
        EXPECT_TRUE(two.out == one.out) << format << ": " << two.out.substr(0, 400);
        EXPECT_EQ(two.err, one.err);
    }
    const InspectRun summary = Inspect({"--jobs", "2", "--summary", "--since", "150", path.string()});
    EXPECT_EQ(summary.out, Inspect({"--summary", "--since", "150", path.string()}).out);
}

// The reader says why it skipped bytes: a pipe, whose bytes are gone by the
// time they are printed, shows what a file shows.
TEST_F(InspectTest, DamageOnAPipeIsShownAsInAFile) {
    const fs::path path = SamplePath(zorvel::samples::SampleStreams()[3]);  // damaged.zpk
    const InspectRun file = Inspect({path.string()});
    // Standard input on the file itself would be read in place: a real pipe,
    // filled and closed before the inspector starts (the sample fits in it).
    const std::string bytes = ReadFile(path);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    const InspectRun pipe = InspectFrom({"-"}, ends[0]);
    close(ends[0]);
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.out, file.out);
    EXPECT_NE(pipe.out.find("\"skipped\":68,\"reason\":\"unknown-codec\""), std::string::npos) << pipe.out;
}

// A malformed packet is damage too, whether or not a choice hides it.
TEST_F(InspectTest, ExitStatusTellsOfDamageTheChoicesHide) {
    const Bytes malformed = PacketBuilder().Codec("i264").Payload(30).Build();  // a codec bit flipped
    const fs::path path = Write("malformed.zpk", zorvel::test::Concat({Metadata(100), malformed}));
    const InspectRun shown = Inspect({path.string()});
    ASSERT_EQ(shown.Lines().size(), 2u) << shown.out;  // the packet, and nothing skipped
    EXPECT_EQ(shown.Lines()[1]["reason"], "unknown-codec");
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--class", "metadata"}, {"--alerts"}}) {
        args.push_back(path.string());
        EXPECT_EQ(Inspect(args).status, 1) << args[0];
    }
    EXPECT_EQ(Inspect({Write("clean.zpk", Metadata(100)).string()}).status, 0);
}

// One packet dated 2098 by a damaged header among ten seconds of video, and
// a clock set back by a minute: no pause and no 75-year duration, but clock
// jumps; the rates are over the seconds the video ran.
TEST_F(InspectTest, ImplausibleTimesAreClockJumpsNotPauses) {
    std::vector<Bytes> packets;
    const uint32_t start = 1700000000;
    for (uint32_t frame = 0; frame < 250; ++frame) {  // 25 a second, 40 ms apart
        uint32_t seconds = start + frame / 25;
        if (frame == 100) {
            seconds = 4039372800;  // 2098-01-01
        }
        if (frame >= 200) {
            seconds -= 60;  // the clock set back a minute at 8 s
        }
        packets.push_back(PacketBuilder().Codec("h264").UtcTimestamp().Timestamp(seconds)
                              .Milliseconds(static_cast<uint16_t>(frame % 25 * 40)).Payload(100).Build());
    }
    Bytes stream;
    for (const Bytes &packet : packets) {
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const fs::path path = Write("jumps.zpk", stream);
    const InspectRun run = Inspect({"--summary", path.string()});
    ASSERT_EQ(run.Lines().size(), 1u) << run.out;
    const json summary = run.Lines()[0];
    EXPECT_EQ(summary["pauses"]["count"], 0) << summary["pauses"].dump();
    const json &jumps = summary["clockJumps"];
    ASSERT_EQ(jumps["count"], 3) << jumps.dump();
    EXPECT_EQ(jumps["list"][0]["from"]["utcIso"], "2023-11-14T22:13:23.960Z");
    EXPECT_EQ(jumps["list"][0]["to"]["utcIso"], "2098-01-01T00:00:00.000Z");
    EXPECT_EQ(jumps["list"][1]["to"]["utcIso"], "2023-11-14T22:13:24.040Z");
    EXPECT_LT(jumps["list"][1]["seconds"].get<double>(), -365.0 * 86400);
    EXPECT_NEAR(jumps["list"][2]["seconds"].get<double>(), 0.04 - 60, 1e-9);
    // Stretches between the jumps: 0 to 3.96 s, 4.04 to 7.96 s, and after
    // the clock went back, 8 to 9.96 s less a minute.
    const double active = summary["byClass"]["video"]["activeSeconds"].get<double>();
    EXPECT_NEAR(active, 3.96 + 3.92 + 1.96, 1e-9);
    EXPECT_DOUBLE_EQ(summary["time"]["durationSeconds"].get<double>(), active);
    EXPECT_NEAR(summary["byClass"]["video"]["packetsPerSecond"].get<double>(), 250 / active, 1e-9);
    EXPECT_EQ(summary["time"]["latest"]["utcIso"], "2098-01-01T00:00:00.000Z");  // the extremes stay as they are
    // A step of two days under a pause threshold of three is a jump still.
    const fs::path days = Write("days.zpk", zorvel::test::Concat({Metadata(start), Metadata(start + 2 * 86400)}));
    const json far = Inspect({"--summary", "--pause", "259200", days.string()}).Lines().at(0);
    EXPECT_EQ(far["clockJumps"]["count"], 1);
    EXPECT_EQ(far["pauses"]["count"], 0);
    const std::string text = Inspect({"--summary", "--format", "text", path.string()}).out;
    EXPECT_NE(text.find("clock jumps (back, or forward by more than a day): 3\n"), std::string::npos) << text;
}

// Every byte of a damaged input lies in exactly one of a packet (the bytes it
// covered), a skipped range or a truncated end, whatever --max-packet says:
// also a damaged claim the input ends inside, which no packet line stands
// for, and a packet handed out as a prefix that the input ends inside.
TEST_F(InspectTest, SummaryCountsEveryByteOnceAtTheEndOfInput) {
    auto audio = [](uint32_t utc) {
        return PacketBuilder().Codec("G711").UtcTimestamp().Timestamp(utc).Frames({160}).Payload(160).Build();
    };
    Bytes claimPastEnd, prefixCut;
    for (uint32_t i = 0; i < 6; ++i) {
        const Bytes packet = audio(1700000000 + i);
        if (i == 3) {
            const size_t at = claimPastEnd.size();
            claimPastEnd.insert(claimPastEnd.end(), packet.begin(), packet.end());
            claimPastEnd[at] = 0x01;  // claims 16 MiB: the two packets after it lie inside
            continue;
        }
        claimPastEnd.insert(claimPastEnd.end(), packet.begin(), packet.end());
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const Bytes packet = audio(1700000000 + i);
        prefixCut.insert(prefixCut.end(), packet.begin(), packet.end());
    }
    Bytes big = PacketBuilder().Codec("h264").UtcTimestamp().Timestamp(1700000003).Payload(4972).Build();
    big.resize(2000);  // 2000 of its 5000 bytes
    prefixCut.insert(prefixCut.end(), big.begin(), big.end());

    for (const auto &[name, bytes] : {std::pair{"claim-past-end", claimPastEnd}, std::pair{"prefix-cut", prefixCut}}) {
        const fs::path path = Write(std::string(name) + ".zpk", bytes);
        for (const char *maxPacket : {"64M", "1K"}) {
            for (const char *jobs : {"1", "2"}) {
                SCOPED_TRACE(std::string(name) + " --max-packet " + maxPacket + " --jobs " + jobs);
                const InspectRun summary = Inspect({"--summary", "--max-packet", maxPacket, "--jobs", jobs, path.string()});
                EXPECT_EQ(summary.status, 1);
                ASSERT_EQ(summary.Lines().size(), 1u) << summary.out;
                const json totals = summary.Lines()[0];
                uint64_t truncated = 0;
                for (const json &end : totals["damage"]["truncated"]) {
                    truncated += end["present"].get<uint64_t>();
                }
                EXPECT_EQ(totals["bytes"].get<uint64_t>() + totals["damage"]["skipped"]["bytes"].get<uint64_t>() +
                              truncated,
                          bytes.size())
                    << summary.out;
            }
        }
    }
}

}  // namespace

// Damage in every other packet, more messages than a batch of output: the
// messages are the same whether lines or only totals are printed, on one job
// or four, and inside a window; the totals count every damaged packet once.
TEST_F(InspectTest, DenseDamageGivesTheSameMessagesWithAndWithoutLines) {
    constexpr uint32_t kPackets = 24000;
    Bytes bytes;
    for (uint32_t i = 0; i < kPackets; ++i) {
        Bytes packet = Metadata(1700000000 + i / 10);
        if (i % 2 == 0) {
            packet[3] += 1;  // claims a byte of the next packet
        }
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    const fs::path path = Write("dense.zpk", bytes);

    const InspectRun lines = Inspect({path.string()});
    EXPECT_EQ(lines.status, 1);
    const size_t messages = std::count(lines.err.begin(), lines.err.end(), '\n');
    EXPECT_EQ(messages, kPackets / 2);
    EXPECT_GT(lines.err.size(), size_t{1} << 20);
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const InspectRun summary = Inspect({"--summary", "--jobs", jobs, path.string()});
        EXPECT_EQ(summary.status, 1);
        EXPECT_EQ(summary.err, lines.err);
        ASSERT_EQ(summary.Lines().size(), 1u);
        const json totals = summary.Lines()[0];
        EXPECT_EQ(totals["packets"], kPackets);
        EXPECT_EQ(totals["bytes"], bytes.size());
        EXPECT_EQ(totals["damage"]["damaged"]["packets"], kPackets / 2);
    }
    // 200 seconds of the 2400 the stream covers.
    const std::vector<std::string> window{"--since", "1700001000", "--until", "1700001199.999"};
    std::vector<std::string> args = window;
    args.push_back(path.string());
    const InspectRun windowLines = Inspect(args);
    args.insert(args.begin(), "--summary");
    const InspectRun windowSummary = Inspect(args);
    EXPECT_EQ(windowSummary.err, windowLines.err);
    EXPECT_EQ(std::count(windowSummary.err.begin(), windowSummary.err.end(), '\n'), 1000);
    ASSERT_EQ(windowSummary.Lines().size(), 1u);
    EXPECT_EQ(windowSummary.Lines()[0]["damage"]["damaged"]["packets"], 1000);
}
