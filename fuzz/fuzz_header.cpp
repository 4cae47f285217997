// Zorvel_Parse and Zorvel_GetEveryAudioInfo on a packet of exactly 4 + L
// bytes, L taken from the input size (the length word is overwritten).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "harness.h"
#include "packet_model.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

void SetLengthWord(uint8_t *packet, size_t size) {
    const uint32_t length = static_cast<uint32_t>(size - 4);
    packet[0] = static_cast<uint8_t>(length >> 24);
    packet[1] = static_cast<uint8_t>(length >> 16);
    packet[2] = static_cast<uint8_t>(length >> 8);
    packet[3] = static_cast<uint8_t>(length);
}

// The only packet bytes Zorvel_Parse may write: the AMR sample rate, which
// becomes 8000.
void CheckPacketAfterParse(const uint8_t *before, const HeapBytes &after, int32_t status) {
    size_t rateFrom = 0;
    const size_t n = after.size();
    if (status == ZORVEL_OK && n >= 8 && KindOf(before + 4) == Kind::Audio && IsAmr(before + 4) &&
        (before[20] & 0x40u)) {
        rateFrom = RateOffset(before);
        FUZZ_CHECK(rateFrom + 3 <= n);
        FUZZ_CHECK(after[rateFrom] == 0x00 && after[rateFrom + 1] == 0x1F &&
                   after[rateFrom + 2] == 0x40);
    }
    for (size_t i = 0; i < n; ++i) {
        if (rateFrom != 0 && i >= rateFrom && i < rateFrom + 3) {
            continue;
        }
        FUZZ_CHECK(after[i] == before[i]);
    }
}

void CheckParse(const uint8_t *packet, size_t n) {
    HeapBytes copy(packet, n);
    auto info = std::make_unique<PacketInfo>();
    std::memset(info.get(), 0xA5, sizeof *info);
    info->data = copy.data();
    const int32_t status = Zorvel_Parse(info.get());

    FUZZ_CHECK(status == ZORVEL_OK || status == ZORVEL_ERROR);
    FUZZ_CHECK(info->data == copy.data());
    CheckPacketAfterParse(packet, copy, status);

    const uint32_t length = static_cast<uint32_t>(n - 4);
    if (length < 16 || length < 16 + 4 * uint32_t{packet[19]}) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        return;
    }
    const Kind kind = KindOf(packet + 4);
    if (kind == Kind::Unknown) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        return;
    }
    const uint32_t words = packet[19];
    if (status != ZORVEL_OK) {
        // Only a block that leaves the packet can still fail.
        FUZZ_CHECK(kind == Kind::Audio || kind == Kind::Video);
        return;
    }
    FUZZ_CHECK(info->headerLength == 20 + 4 * words);
    FUZZ_CHECK(info->payloadLength == length - 16 - 4 * words);
    FUZZ_CHECK(info->isLocalTime == 1);
    FUZZ_CHECK(info->byte8High == uint32_t{packet[8]} >> 4);
    FUZZ_CHECK(info->milliseconds == BigEndian(packet + 17, 2));
    if (kind == Kind::Video) {
        FUZZ_CHECK(info->frameCount == 1);
        for (unsigned k = 0; k < 3; ++k) {
            FUZZ_CHECK(info->motion.windowEnabled[k] == 0 || info->motion.windowEnabled[k] == 1);
            FUZZ_CHECK(info->motion.windowAlert[k] == 0 || info->motion.windowAlert[k] == 1);
            FUZZ_CHECK(info->motion.windowLevel[k] <= 127);
            for (int16_t coordinate : info->motion.windowRect[k]) {
                FUZZ_CHECK(coordinate >= 0 && coordinate <= 1023);
            }
        }
    }
    if (kind == Kind::Audio) {
        FUZZ_CHECK(info->frameCount == packet[21]);
        FUZZ_CHECK(info->sameFrameSize == uint32_t{packet[20]} >> 7);
        if (IsAmr(packet + 4)) {
            FUZZ_CHECK(info->sampleRate == 8000);
        }
    }
}

void CheckEveryAudioInfo(const uint8_t *packet, size_t n) {
    HeapBytes copy(packet, n);
    const size_t frames = n >= 22 ? packet[21] : 0;
    const size_t entries = frames > 1 ? frames : 1;
    std::unique_ptr<uint32_t[]> sizes(new uint32_t[entries]);
    FUZZ_CHECK(Zorvel_GetEveryAudioInfo(copy.data(), sizes.get()) == ZORVEL_OK);
    FUZZ_CHECK(copy.Equals(packet));
    for (size_t k = 0; k < entries; ++k) {
        FUZZ_CHECK(sizes[k] <= 0xFFFF);
    }
    if (n >= 24) {
        FUZZ_CHECK(sizes[0] == BigEndian(packet + 22, 2));
    } else {
        FUZZ_CHECK(sizes[0] == 0);
    }
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    if (size < 4) {
        return 0;  // a packet has at least its length word
    }
    std::vector<uint8_t> packet(data, data + size);
    SetLengthWord(packet.data(), size);
    CheckParse(packet.data(), size);
    CheckEveryAudioInfo(packet.data(), size);
    return 0;
}
