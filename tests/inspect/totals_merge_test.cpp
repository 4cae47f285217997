// The totals of --summary and --timeline cut into parts (as --jobs cuts a
// file) and merged in stream order: the result must be what one pass holds.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fact_names.h"
#include "packet_facts.h"
#include "sample_streams.h"
#include "stream_summary.h"
#include "timeline.h"

namespace {

using zorvel::inspect::PacketFacts;
using zorvel::inspect::StreamSummary;
using zorvel::inspect::Timeline;
using zorvel::inspect::TruncatedEnd;

// The facts of every packet of the sample recording, decoded as the
// inspector decodes them.
std::vector<PacketFacts> RecordingFacts() {
    const zorvel::samples::Recording recording = zorvel::samples::SampleRecording();
    std::vector<PacketFacts> all;
    for (const zorvel::samples::RecordedPacket &packet : recording.packets) {
        std::vector<uint8_t> copy(recording.bytes.begin() + static_cast<long>(packet.offset),
                                  recording.bytes.begin() + static_cast<long>(packet.offset + packet.size));
        PacketInfoV3 record{};
        record.base.data = copy.data();
        record.structSize = ZORVEL_PACKETINFOV3_SIZE;
        const int32_t status = Zorvel_ParseV3(&record);
        const PacketFacts facts = zorvel::inspect::PacketFactsOf(packet.offset, packet.size, copy.data(),
                                                                 copy.size(), status, record);
        EXPECT_EQ(zorvel::inspect::ReasonName(facts.reason), packet.reason.empty() ? "none" : packet.reason);
        all.push_back(facts);
    }
    return all;
}

// The recording with a packet dated 2098 by a damaged header, another whose
// clock went back a second, and a packet a later one contradicted.
std::vector<PacketFacts> RecordingFactsWithClockJumps() {
    std::vector<PacketFacts> facts = RecordingFacts();
    size_t video = 0;
    for (PacketFacts &packet : facts) {
        if (packet.reason == 0 && packet.mediaClass == ZORVEL_MEDIA_VIDEO && ++video % 100 == 0) {
            packet.utc = video == 100 ? 4039372800u : packet.utc - 1;
        }
    }
    return facts;
}

// Packets i of the run: input i / n is the recording (n packets) once more.
struct Part {
    StreamSummary summary{2000};
    Timeline timeline{1000};
};

void Feed(Part &part, const std::vector<PacketFacts> &facts, size_t begin, size_t end) {
    const size_t n = facts.size();
    uint32_t input = UINT32_MAX;
    for (size_t i = begin; i < end; ++i) {
        const uint32_t ordinal = static_cast<uint32_t>(i / n);
        if (ordinal != input) {
            input = ordinal;
            part.summary.StartInput(ordinal, ordinal == 0 ? "first" : "second");
        }
        part.summary.AddPacket(facts[i % n]);
        part.timeline.AddPacket(facts[i % n]);
        if (i % n == n - 1) {
            part.summary.AddTruncated(TruncatedEnd{1000 + ordinal, 30, 494});
        }
        if (i % n == 7) {
            part.summary.AddDamaged(zorvel::inspect::DamagedPacket{facts[i % n].offset, facts[i % n].size, 1u << 31});
        }
    }
}

std::string Dump(const Part &part) {
    std::string out = part.summary.ToJson().dump() + "\n";
    for (const auto &line : part.timeline.Lines()) {
        out += line.dump() + "\n";
    }
    return out;
}

TEST(InspectTotals, PartsMergedInStreamOrderGiveWhatOnePassGives) {
    for (bool jumps : {false, true})
    for (bool twice : {false, true}) {
        const std::vector<PacketFacts> facts = jumps ? RecordingFactsWithClockJumps() : RecordingFacts();
        SCOPED_TRACE(std::string(twice ? "two inputs" : "one input") + (jumps ? ", clock jumps" : ""));
        const size_t total = facts.size() * (twice ? 2 : 1);
        Part whole;
        Feed(whole, facts, 0, total);
        const std::string expected = Dump(whole);

        // Cuts at fixed places (the start, inside the outage, around the
        // malformed packets, at the border of the inputs) and random ones,
        // into two and into four parts.
        std::mt19937 random(5);
        std::vector<std::vector<size_t>> cuts = {{0}, {1}, {total - 1}, {total}, {facts.size()}};
        for (size_t at = 0; at < total; at += 37) {
            cuts.push_back({at});
        }
        for (int i = 0; i < 30; ++i) {
            std::vector<size_t> three = {random() % total, random() % total, random() % total};
            std::sort(three.begin(), three.end());
            cuts.push_back(three);
        }
        for (const std::vector<size_t> &at : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(at[0]));
            std::vector<size_t> bounds = {0};
            bounds.insert(bounds.end(), at.begin(), at.end());
            bounds.push_back(total);
            Part merged;
            Feed(merged, facts, bounds[0], bounds[1]);
            for (size_t p = 1; p + 1 < bounds.size(); ++p) {
                Part next;
                Feed(next, facts, bounds[p], bounds[p + 1]);
                merged.summary.Merge(next.summary);
                merged.timeline.Merge(next.timeline);
            }
            ASSERT_EQ(Dump(merged), expected);
        }
    }
}

TEST(InspectTotals, ClockJumpsAreNoPausesAndLeaveTheDurationAlone) {
    Part plain, jumped;
    Feed(plain, RecordingFacts(), 0, RecordingFacts().size());
    Feed(jumped, RecordingFactsWithClockJumps(), 0, RecordingFacts().size());
    const auto before = plain.summary.ToJson(), after = jumped.summary.ToJson();
    EXPECT_EQ(after["pauses"], before["pauses"]);
    // Into 2098 and back, and a second back.
    EXPECT_EQ(after["clockJumps"]["count"], 3) << after["clockJumps"].dump();
    EXPECT_EQ(after["time"]["latest"]["utcIso"], "2098-01-01T00:00:00.800Z");
    // The stretches around each jump lose only the steps across it.
    EXPECT_NEAR(after["time"]["durationSeconds"].get<double>(), before["time"]["durationSeconds"].get<double>(), 1.0);
    EXPECT_NEAR(after["byClass"]["video"]["packetsPerSecond"].get<double>(),
                before["byClass"]["video"]["packetsPerSecond"].get<double>(), 0.2);
    EXPECT_EQ(after["damage"]["damaged"]["packets"], 1);
}

TEST(InspectTotals, PausesAreMeasuredWithinOneInputOnly) {
    const std::vector<PacketFacts> facts = RecordingFacts();
    Part part;
    Feed(part, facts, 0, 2 * facts.size());
    // The outage in each input; the minute's jump back between the inputs is
    // no pause, and the second input's start is not one either.
    EXPECT_EQ(part.summary.ToJson()["pauses"]["count"], 6);
}

TEST(InspectTotals, PacketsWithoutATimeGoToTheIntervalBeforeThem) {
    PacketFacts malformed;
    malformed.size = 24;
    malformed.reason = 4;
    PacketFacts video;
    video.size = 100;
    video.mediaClass = 1;
    video.videoFrame = true;
    video.timeKnown = true;
    video.utc = 1700000005;

    // Without an interval there is no timeline at all (the inspector keeps
    // one in every run, --timeline or not).
    Timeline none(0);
    none.AddPacket(video);
    none.AddPacket(malformed);
    EXPECT_TRUE(none.Lines().empty());

    Timeline onlyMalformed(1000);
    onlyMalformed.AddPacket(malformed);
    ASSERT_EQ(onlyMalformed.Lines().size(), 1u);
    EXPECT_TRUE(onlyMalformed.Lines()[0]["start"].is_null());
    EXPECT_EQ(onlyMalformed.Lines()[0]["malformed"], 1);

    // Before any packet with a time: the first interval.
    Timeline leading(1000);
    leading.AddPacket(malformed);
    video.utc = 1700000009;
    leading.AddPacket(video);
    video.utc = 1700000005;
    leading.AddPacket(video);  // earlier in time, later in the stream
    leading.AddPacket(malformed);
    const auto lines = leading.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["start"], 1700000005);
    EXPECT_EQ(lines[0]["malformed"], 2);  // the leading one, and the one after it in the stream
    EXPECT_EQ(lines[1]["start"], 1700000009);
    EXPECT_EQ(lines[1]["malformed"], 0);
}

}  // namespace
