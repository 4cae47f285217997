// The code that reads payload bytes (key frames, NAL units, the payload
// checks, the audio split) on payloads of every short length and of bytes
// built to look almost right, each against unreadable pages on both sides:
// it reads only the payload, whatever the bytes say.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <zorvel.h>

#include "guarded_buffer.h"
#include "key_frame.h"
#include "media_payload.h"
#include "nal_units.h"

namespace {

using zorvel::test::GuardedBuffer;
using Bytes = std::vector<uint8_t>;

// Everything that reads a payload, on one payload.
void ReadEveryWay(std::span<const uint8_t> payload) {
    // Every payload goes to every codec, including ones it was not built for. The results are
    // dropped on purpose: a read outside the payload hits a guard page and crashes the test, and
    // that is the check.
    for (uint32_t codec : {CodecJpeg, CodecH263, CodecMp4v, CodecH264, CodecH265}) {
        (void)zorvel::recording::IsKeyFrame(codec, payload);
        (void)zorvel::exporter::CheckVideoPayload(codec, payload);
    }
    Bytes annexB;
    (void)zorvel::recording::AppendAnnexB(payload, annexB);
    // Both outlive the loops, so later calls start with whatever earlier ones left in them.
    std::vector<zorvel::exporter::AudioFrame> frames;
    std::optional<zorvel::exporter::AacConfig> adts;
    // Sizes that sometimes fit and sometimes do not: for a payload of 10 bytes the first two add
    // up to 8, while the first three make 21 and run past its end.
    const std::vector<uint32_t> sizes = {1, 7, 13, static_cast<uint32_t>(payload.size())};
    for (uint32_t codec : {CodecAac, CodecG711, CodecPcma, CodecG726, CodecSamr, CodecGamr}) {
        // The bound is inclusive, so the calls go from no sizes at all to the whole list.
        for (size_t count = 0; count <= sizes.size(); ++count) {
            (void)zorvel::exporter::SplitAudioPayload(codec, payload, std::span(sizes.data(), count), 1, frames, adts);
        }
    }
}

// Payloads whose start codes, lengths and headers are nearly right.
std::vector<Bytes> AlmostRight(size_t count, uint32_t seed) {
    // The standard fixes the sequence of mt19937, so one seed gives the same payloads on every run
    // and a crash can be repeated. Taking remainders keeps that true, whereas the library's
    // distributions may differ between implementations.
    std::mt19937 random(seed);
    const std::vector<Bytes> pieces = {
        {0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 4}, {0, 0, 0}, {0, 0, 1, 0xB6}, {0, 0, 0x80}, {0xFF, 0xD8},
        {0xFF, 0xD9}, {0xFF, 0xF1}, {0x65}, {0x26, 0x01}, {0x3C}, {0}, {0xFF}};
    std::vector<Bytes> payloads;
    for (size_t i = 0; i < count; ++i) {
        Bytes payload;
        // From 0 to 7 pieces, each followed by 0 to 3 random bytes: a payload may be empty and is
        // at most 7 * (4 + 3) = 49 bytes long.
        const size_t parts = random() % 8;
        for (size_t p = 0; p < parts; ++p) {
            const Bytes &piece = pieces[random() % pieces.size()];
            payload.insert(payload.end(), piece.begin(), piece.end());
            for (size_t r = random() % 4; r > 0; --r) {
                payload.push_back(static_cast<uint8_t>(random()));
            }
        }
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

TEST(PayloadBytes, ReadOnlyThePayloadWhateverItSays) {
    std::vector<Bytes> payloads = AlmostRight(3000, 7);
    // Short runs of a single value cover each length from 0 to 24, where a reader that expects a
    // header is likeliest to step past the end.
    for (size_t size = 0; size <= 24; ++size) {
        payloads.push_back(Bytes(size, 0));
        payloads.push_back(Bytes(size, 0xFF));
    }
    for (const Bytes &payload : payloads) {
        // Each payload is tried with either guard, as overruns show against a page right after it
        // and underruns against one right before it.
        for (const GuardedBuffer::Guard guard : {GuardedBuffer::Guard::After, GuardedBuffer::Guard::Before}) {
            const GuardedBuffer guarded(payload, guard);
            // The span only borrows the guarded bytes, so the buffer has to live until the call
            // returns.
            ReadEveryWay({guarded.data(), guarded.size()});
        }
    }
}

// What the bytes decide, in the cases that matter most.
TEST(PayloadBytes, CutAndFillerFramesAreTold) {
    const struct {
        uint32_t codec;
        Bytes payload;
        // Whether CheckVideoPayload should accept the payload. Some rows differ by very little:
        // length 2 fits the two bytes behind it and length 3 does not, and 0xE5 is 0x65 with the
        // top bit set.
        bool taken;
        const char *what;
    } cases[] = {
        {CodecH264, {0, 0, 0, 1, 0x65, 0x88}, true, "Annex B"},
        {CodecH264, {0, 0, 0, 2, 0x65, 0x88}, true, "behind a length"},
        {CodecH264, {0, 0, 0, 3, 0x65, 0x88}, false, "a length past the frame's end"},
        {CodecH264, {0, 0, 0, 1, 0xE5, 0x88}, false, "a unit whose first bit is set"},
        {CodecH264, Bytes(40, 0xAB), false, "filler bytes"},
        {CodecJpeg, {0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9}, true, "start and end markers"},
        {CodecJpeg, {0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9, 0, 0}, true, "zero padding after the end marker"},
        {CodecJpeg, {0xFF, 0xD8, 0xFF, 0xDB, 0x12, 0x34}, false, "cut before its end marker"},
        {CodecMp4v, {0, 0, 1, 0xB6, 0x10}, true, "a VOP start code"},
        {CodecH263, {0, 0, 0x81, 0x02}, true, "a picture start code"},
        {CodecH263, {0, 0, 0x01, 0x02}, false, "no picture start code"},
    };
    for (const auto &c : cases) {
        const GuardedBuffer guarded(c.payload);
        // An empty string means accepted; any text is a refusal, whose wording is not checked
        // here.
        EXPECT_EQ(zorvel::exporter::CheckVideoPayload(c.codec, {guarded.data(), guarded.size()}).empty(), c.taken)
            << c.what;
    }
}

TEST(PayloadBytes, AudioFramesAreSplitAsTheirSizesSay) {
    // Two ADTS frames of 9 and 10 bytes (7-byte headers), then a raw one of 4.
    const Bytes adts9 = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x3F, 0xFC, 0xAA, 0xBB};
    // The frame length in an ADTS header spans bytes 3 to 5. Here it is (0x01 << 3) + (0x5F >> 5)
    // = 8 + 2 = 10, and 0x3F in the frame above gives 9, so the headers agree with the sizes
    // passed below.
    const Bytes adts10 = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x5F, 0xFC, 0xAA, 0xBB, 0xCC};
    Bytes payload = adts9;
    payload.insert(payload.end(), adts10.begin(), adts10.end());
    payload.insert(payload.end(), {1, 2, 3, 4});
    const GuardedBuffer guarded(payload);
    std::vector<zorvel::exporter::AudioFrame> frames;
    std::optional<zorvel::exporter::AacConfig> adts;
    const std::vector<uint32_t> sizes = {9, 10, 4};
    ASSERT_EQ(zorvel::exporter::SplitAudioPayload(CodecAac, {guarded.data(), guarded.size()}, sizes, 1, frames, adts),
              "");
    ASSERT_EQ(frames.size(), 3u);
    // Offsets count from the start of the payload and skip the ADTS header: 0 + 7 with 9 - 7 = 2
    // bytes left, then 9 + 7 = 16 with 10 - 7 = 3.
    EXPECT_EQ(frames[0].offset, 7u);
    EXPECT_EQ(frames[0].size, 2u);
    EXPECT_EQ(frames[1].offset, 16u);
    EXPECT_EQ(frames[1].size, 3u);
    EXPECT_EQ(frames[2].offset, 19u);  // raw: taken whole
    EXPECT_EQ(frames[2].size, 4u);
    // The configuration comes from the ADTS headers and is still set after the last frame, which
    // has none.
    ASSERT_TRUE(adts.has_value());
    // Byte 2, 0x50, holds the profile in its top two bits, 1, which is one less than the object
    // type; the next four bits are the rate index, 4.
    EXPECT_EQ(adts->objectType, 2);        // AAC LC
    EXPECT_EQ(adts->sampleRateIndex, 4);   // 44100 Hz
    EXPECT_EQ(adts->channelConfiguration, 2);
    // Sizes past the payload refuse the packet.
    const std::vector<uint32_t> tooMany = {9, 10, 5};
    EXPECT_NE(zorvel::exporter::SplitAudioPayload(CodecAac, {guarded.data(), guarded.size()}, tooMany, 1, frames, adts),
              "");
}

}  // namespace
