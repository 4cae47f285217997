/*
 * Generates repeatable packet lists by drawing sizes, kinds and payload bytes from one
 * std::mt19937 per call and handing them to PacketBuilder. The generator's sequence is fixed by
 * the C++ standard, so a seed gives the same draws on any platform. Concatenate joins such a list
 * into one stream.
 */
#include "recording.h"

#include <random>

namespace zorvel::test {
namespace {

Bytes RandomBytes(std::mt19937 &random, size_t count) {
    Bytes bytes(count);
    for (auto &b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

}  // namespace

std::vector<Bytes> MixedPackets(size_t count, uint32_t seed, size_t maxPayload) {
    std::mt19937 random(seed);
    std::vector<Bytes> packets;
    packets.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The + 1 makes maxPayload itself possible. Draws are taken in a fixed order, so adding,
        // removing or moving one changes the later packets for every seed, and tests with fixed
        // indices or counts depend on them.
        Bytes payload = RandomBytes(random, random() % (maxPayload + 1));
        PacketBuilder builder;
        builder.Timestamp(1700000000 + static_cast<uint32_t>(i)).Payload(std::move(payload));
        switch (random() % 4) {
        case 0:  // plain video
            builder.Codec(random() % 2 ? "h264" : "jpeg");
            break;
        case 1:  // video with a window and a TLV area
            builder.Codec("h265")
                .Window(0, {.alert = true, .level = 9, .rect = {1, 2, 3, 4}})
                .Tlv(TlvElementBytes(1, {0x01}));
            break;
        case 2: {  // audio with frame sizes
            // Zero to five frames of 160, so the block with an empty size list occurs too. The
            // sizes describe no real split of the random payload.
            std::vector<uint16_t> sizes(random() % 6, 160);
            builder.Codec(random() % 2 ? "G711" : "aac ").Frames(std::move(sizes));
            break;
        }
        default:  // metadata
            builder.Codec("metx");
            break;
        }
        packets.push_back(builder.Build());
    }
    return packets;
}

// The codec must have exactly four characters, or PacketBuilder::Codec aborts.
std::vector<Bytes> UniformPackets(size_t count, const char *codec, size_t payloadSize,
                                  uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> packets;
    packets.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        packets.push_back(
            PacketBuilder().Codec(codec).Payload(RandomBytes(random, payloadSize)).Build());
    }
    return packets;
}

Bytes Concatenate(const std::vector<Bytes> &packets) {
    Bytes all;
    size_t total = 0;
    for (const auto &p : packets) total += p.size();
    all.reserve(total);
    for (const auto &p : packets) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace zorvel::test
