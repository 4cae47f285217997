// The per-packet keyFrame field: what each codec's payload says, null where
// it says nothing.
#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

Bytes Join(std::initializer_list<Bytes> parts) { return zorvel::test::Concat(parts); }

TEST_F(InspectTest, KeyFrameComesFromThePayload) {
    // Each begins with a four-byte start code; the low five bits of the next byte give the H.264
    // unit type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS). In the slices below, 0x65 gives 5 (IDR)
    // and 0x41 gives 1 (non-IDR).
    const Bytes sps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E}, pps = {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    // H.265 keeps its type in bits 1 to 6 of the first header byte: 0x26 gives 19, 0x2A gives 21,
    // 0x02 gives 1. For mp4v the top two bits after 0xB6 decide: 0x10 gives 0 (I), 0x50 gives 1
    // (P).
    const struct {
        const char *codec;
        Bytes payload;
        json keyFrame;
        const char *what;
    } cases[] = {
        {"h264", Join({sps, pps, {0, 0, 1, 0x65, 0x88, 0x84}}), true, "parameter sets, then an IDR slice"},
        {"h264", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A, 0x02}, false, "a delimiter, then a non-IDR slice"},
        {"h264", {0, 0, 0, 4, 0x65, 0x88, 0x84, 0x00}, true, "an IDR slice behind a 4-byte length"},
        {"h264", {0, 0, 0, 4, 0x41, 0x9A, 0x02, 0x00}, false, "a non-IDR slice behind a 4-byte length"},
        {"h264", Bytes(64, 0xAB), nullptr, "filler bytes name no slice"},
        {"h264", Join({sps, pps}), nullptr, "parameter sets alone"},
        {"h265", {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x09}, true, "an IDR_W_RADL picture (IRAP)"},
        {"h265", {0, 0, 0, 1, 0x2A, 0x01, 0xAF, 0x09}, true, "a CRA picture (IRAP)"},
        {"h265", {0, 0, 0, 1, 0x02, 0x01, 0xD0, 0x09}, false, "a TRAIL_R picture"},
        {"jpeg", Bytes(32, 0xAB), true, "every JPEG image stands alone"},
        {"mp4v", {0, 0, 1, 0xB6, 0x10, 0x00}, true, "an I-VOP"},
        {"mp4v", {0, 0, 1, 0xB6, 0x50, 0x00}, false, "a P-VOP"},
        {"h263", {0x00, 0x00, 0x80, 0x02, 0x08, 0x00}, true, "an INTRA picture (QCIF)"},
        {"h263", {0x00, 0x00, 0x80, 0x02, 0x0A, 0x00}, false, "an INTER picture (QCIF)"},
        {"DMYV", Bytes(16, 0), nullptr, "the dummy codec says nothing"},
    };
    // All packets go into one stream in table order, so a single run covers them and line i
    // belongs to cases[i].
    Bytes stream;
    for (const auto &c : cases) {
        stream = Join({stream, PacketBuilder().Codec(c.codec).Payload(c.payload).Build()});
    }
    // These two follow the table, so their lines are at std::size(cases) and the index after it.
    stream = Join({stream, PacketBuilder().Codec("G711").Frames({160}).Payload(160).Build(),
                   PacketBuilder().Codec("metx").Payload(8, 'x').Build()});
    const InspectRun run = Inspect({Write("keys.zpk", stream).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> lines = run.Lines();
    // Fatal on a mismatch, because the checks below index up to the last expected line.
    ASSERT_EQ(lines.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i]["keyFrame"], cases[i].keyFrame) << cases[i].codec << ": " << cases[i].what;
    }
    EXPECT_EQ(lines[std::size(cases)]["keyFrame"], nullptr) << "audio";
    EXPECT_EQ(lines[std::size(cases) + 1]["keyFrame"], nullptr) << "metadata";

    // A packet above --max-packet is judged by the payload bytes kept.
    const Bytes large = PacketBuilder().Codec("h264").Payload(Join({sps, pps, {0, 0, 1, 0x65}, Bytes(4096, 0x11)})).Build();
    // The payload is 8 + 8 + 4 + 4096 = 4116 bytes, above the limit, while the IDR header is its
    // 20th byte and so stays within the kept part.
    const InspectRun prefix = Inspect({"--max-packet", "2K", Write("large.zpk", large).string()});
    ASSERT_EQ(prefix.Lines().size(), 1u);
    EXPECT_EQ(prefix.Lines()[0]["prefix"], true);
    EXPECT_EQ(prefix.Lines()[0]["keyFrame"], true);
}

}  // namespace
