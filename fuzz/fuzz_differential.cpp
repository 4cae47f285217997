// Zorvel_Parse and the header decoding inside Zorvel_ParseV3 against the
// previous decoder (reference_decoder.h: the bit-by-bit motion block reader
// and the table scan), byte for byte on the record and the packet.
// Option byte: the value every byte of the records holds before the call,
// so that fields the decoder must leave alone are seen to be left alone.
// Then a packet of exactly 4 + L bytes, L taken from the input size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "harness.h"
#include "reference_decoder.h"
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

// The base parse: the whole record and the whole packet (the AMR rate
// rewrite included) must come out the same.
void CompareParse(const uint8_t *packet, size_t n, uint8_t fill) {
    HeapBytes mine(packet, n), theirs(packet, n);
    auto got = std::make_unique<PacketInfo>();
    auto want = std::make_unique<PacketInfo>();
    std::memset(got.get(), fill, sizeof *got);
    std::memset(want.get(), fill, sizeof *want);
    got->data = mine.data();
    want->data = theirs.data();

    const int32_t status = Zorvel_Parse(got.get());
    FUZZ_CHECK(status == reference::Parse(want.get()));
    want->data = mine.data();
    FUZZ_CHECK(std::memcmp(got.get(), want.get(), sizeof *got) == 0);
    FUZZ_CHECK(std::memcmp(mine.data(), theirs.data(), n) == 0);
}

// The extended parse runs the decoder on its record without clearing the
// front part, then settles the time zone and walks the TLV area. Held
// against the reference decoder on the same prefilled front part: every
// base field it writes or keeps, and the TLV area it found. The walk may
// rewrite motion (tag 17) and ioStatus (tag 18), so those are compared only
// when there is no walk.
void CompareExtended(const uint8_t *packet, size_t n, uint8_t fill) {
    HeapBytes mine(packet, n), theirs(packet, n);
    auto record = std::make_unique<PacketInfoV3>();
    auto want = std::make_unique<PacketInfo>();
    std::memset(record.get(), fill, sizeof *record);
    std::memset(want.get(), fill, sizeof *want);
    record->structSize = sizeof(PacketInfoV3);
    record->base.data = mine.data();
    want->data = theirs.data();

    const int32_t status = Zorvel_ParseV3(record.get());
    reference::TlvArea area;
    const int32_t decoded = reference::DecodeHeader(want.get(), &area);
    want->data = mine.data();
    PacketInfo &got = record->base;
    if (decoded != ZORVEL_OK) {
        FUZZ_CHECK(status == decoded);
        FUZZ_CHECK(std::memcmp(&got, want.get(), sizeof got) == 0);
        FUZZ_CHECK(std::memcmp(mine.data(), theirs.data(), n) == 0);
        return;
    }
    // Only the time-zone bytes 11 and 12 may differ: the extended parse
    // settles them.
    for (size_t i = 0; i < n; ++i) {
        FUZZ_CHECK(i == 11 || i == 12 || mine[i] == theirs[i]);
    }
    const bool walked = reference::CodecFamilyOf(want->codecType) == reference::CodecFamily::video &&
                        (packet[12] & 0x08u) != 0;
    if (!walked) {
        FUZZ_CHECK(status == ZORVEL_OK);
        FUZZ_CHECK(record->tlvData == nullptr && record->tlvLength == 0);
        FUZZ_CHECK(std::memcmp(&got, want.get(), sizeof got) == 0);
        return;
    }
    const auto offset = [&](const uint8_t *p) { return p - theirs.data(); };
    if (area.data == nullptr) {
        FUZZ_CHECK(record->tlvData == nullptr);
    } else {
        FUZZ_CHECK(record->tlvData == mine.data() + offset(area.data));
    }
    FUZZ_CHECK(record->tlvLength == area.length);
    FUZZ_CHECK(status == (area.length == 0 ? ZORVEL_ERROR : ZORVEL_OK));
    got.motion = want->motion;
    got.ioStatus = want->ioStatus;
    FUZZ_CHECK(std::memcmp(&got, want.get(), sizeof got) == 0);
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input input(data, size);
    const uint8_t fill = input.Byte();
    if (input.size() < 4) {
        return 0;  // a packet has at least its length word
    }
    std::vector<uint8_t> packet(input.data(), input.data() + input.size());
    SetLengthWord(packet.data(), packet.size());
    CompareParse(packet.data(), packet.size(), fill);
    CompareExtended(packet.data(), packet.size(), fill);
    return 0;
}
