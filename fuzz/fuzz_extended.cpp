// Zorvel_ParseV3 and Zorvel_ParseV3_NoCheckTimeZoneCorrect with a structSize
// from the input (176 to 431) into a record whose bytes are a sentinel; the
// bytes at and beyond structSize are poisoned and must come back unchanged.
// Zorvel_Parse of the same packet is the reference for the base part.
//
// Input: byte 0 structSize - 176; byte 1 bit 0 the variant without the
// settled-flag check, bit 1 a second parse of the rewritten packet, bit 2
// refused records instead (none, or structSize = byte 0 when below 176);
// then the packet, whose length word is overwritten with the size that is
// left.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "harness.h"
#include "packet_model.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

constexpr uint8_t kSentinel = 0xC3;
constexpr size_t kSlack = 32;  // sentinel bytes past the larger of S and 264
constexpr uint32_t kSizeFieldEnd = offsetof(PacketInfoV3, structSize) + 4;

void SetLengthWord(uint8_t *packet, size_t size) {
    const uint32_t length = static_cast<uint32_t>(size - 4);
    for (int i = 0; i < 4; ++i) {
        packet[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
}

// A caller's record of structSize bytes inside a sentinel-filled block.
// A record too short to hold its own structSize field is taken to end just
// after it.
class Record {
public:
    Record(uint32_t structSize, uint8_t *packet)
        : size_(structSize < kSizeFieldEnd ? kSizeFieldEnd : structSize),
          block_((structSize > 264 ? structSize : 264) + kSlack) {
        bytes_.reset(new uint8_t[block_]);
        std::memset(bytes_.get(), kSentinel, block_);
        get()->base.data = packet;
        get()->structSize = structSize;
        std::memcpy(before_, bytes_.get(), sizeof before_);
        Poison(bytes_.get() + size_, block_ - size_);
    }
    ~Record() { Unpoison(bytes_.get() + size_, block_ - size_); }
    PacketInfoV3 *get() const { return reinterpret_cast<PacketInfoV3 *>(bytes_.get()); }
    bool Visible(size_t offset, size_t width) const { return offset + width <= size_; }

    void CheckUntouchedParts() const {
        Unpoison(bytes_.get() + size_, block_ - size_);
        for (size_t i = size_; i < block_; ++i) {
            FUZZ_CHECK(bytes_[i] == kSentinel);
        }
        Poison(bytes_.get() + size_, block_ - size_);
        // A record longer than 264 bytes has its tail cleared, whatever the
        // outcome.
        for (size_t i = 264; i < size_; ++i) {
            FUZZ_CHECK(bytes_[i] == 0);
        }
        const size_t from = offsetof(PacketInfoV3, reserved1);
        const size_t to = size_ < 176 ? size_ : 176;
        FUZZ_CHECK(std::memcmp(bytes_.get() + from, before_ + from, to - from) == 0);
    }
    // For records of at most 176 bytes: every byte as it was made.
    bool Untouched() const { return std::memcmp(bytes_.get(), before_, size_) == 0; }
    bool ExtendedPartUntouched() const {
        const size_t end = size_ < 264 ? size_ : 264;
        for (size_t i = 176; i < end; ++i) {
            if (bytes_[i] != kSentinel) {
                return false;
            }
        }
        return true;
    }

private:
    uint32_t size_;
    size_t block_;
    std::unique_ptr<uint8_t[]> bytes_;
    uint8_t before_[176];
};

#define VISIBLE(record, field) \
    (record).Visible(offsetof(PacketInfoV3, field), sizeof(PacketInfoV3::field))

struct Reference {
    int32_t status;
    PacketInfo info;
    std::vector<uint8_t> packetAfter;
};

Reference ParseReference(const uint8_t *packet, size_t n) {
    HeapBytes copy(packet, n);
    Reference ref{};
    ref.info.data = copy.data();
    ref.status = Zorvel_Parse(&ref.info);
    ref.packetAfter.assign(copy.data(), copy.data() + n);
    return ref;
}

void CheckTimeZoneBytes(const uint8_t *before, const HeapBytes &after, bool fromPacket) {
    // Kept: byte 11 bits 7..5, byte 12 bits 3, 1 and 0.
    FUZZ_CHECK((after[11] & 0xE0u) == (before[11] & 0xE0u));
    FUZZ_CHECK((after[12] & 0x0Bu) == (before[12] & 0x0Bu));
    FUZZ_CHECK(after[12] & 0x04u);
    if (fromPacket) {
        FUZZ_CHECK(after[11] == before[11]);
        FUZZ_CHECK((after[12] & 0xF0u) == (before[12] & 0xF0u));
    } else {
        FUZZ_CHECK(after[11] & 0x10u);
        FUZZ_CHECK(!(before[11] & 0x08u) || (after[11] & 0x08u));  // never cleared
    }
}

void CheckBaseAgainstReference(const PacketInfo &got, const PacketInfo &want, bool walked) {
    FUZZ_CHECK(got.headerLength == want.headerLength);
    FUZZ_CHECK(got.payloadLength == want.payloadLength);
    FUZZ_CHECK(got.codecType == want.codecType);
    FUZZ_CHECK(got.byte8High == want.byte8High);
    FUZZ_CHECK(got.byte8Low == want.byte8Low);
    FUZZ_CHECK(got.timestamp == want.timestamp);
    FUZZ_CHECK(got.milliseconds == want.milliseconds);
    FUZZ_CHECK(got.isLocalTime == want.isLocalTime);
    FUZZ_CHECK(got.byte10Bit4 == want.byte10Bit4);
    if (!walked) {
        FUZZ_CHECK(got.ioStatus == want.ioStatus);
        // Fields of absent windows are not written, so they keep the
        // caller's values here and are zero in the cleared reference.
        for (unsigned k = 0; want.codecType <= 0xFF && k < 3; ++k) {
            FUZZ_CHECK(got.motion.windowEnabled[k] == want.motion.windowEnabled[k]);
            if (want.motion.windowEnabled[k] == 1) {
                FUZZ_CHECK(got.motion.windowAlert[k] == want.motion.windowAlert[k]);
                FUZZ_CHECK(got.motion.windowLevel[k] == want.motion.windowLevel[k]);
                FUZZ_CHECK(std::memcmp(got.motion.windowRect[k], want.motion.windowRect[k],
                                       sizeof got.motion.windowRect[k]) == 0);
            }
        }
    }
    if (want.codecType <= 0xFFFF) {
        FUZZ_CHECK(got.frameCount == want.frameCount);
    }
}

// The three walks of the extended parse give what the element decoders
// give for the same area.
void CheckWalksAgainstDecoders(const uint8_t *tlv, uint32_t length, const PacketInfoV3 &got,
                               const PacketInfo &reference) {
    HeapBytes area(tlv, length);
    MotionWindowInfo windows;
    std::memset(&windows, kSentinel, sizeof windows);
    VuExtInfo vuExt{};
    vuExt.motionWindows = &windows;
    FUZZ_CHECK(Zorvel_ParseVUExt(area.data(), area.size32(), &vuExt) == ZORVEL_OK);
    FUZZ_CHECK(got.vuExt.tag0Value == vuExt.tag0Value);
    FUZZ_CHECK(got.vuExt.tag16Present == vuExt.tag16Present);
    FUZZ_CHECK(std::memcmp(got.vuExt.tag16Values, vuExt.tag16Values, sizeof vuExt.tag16Values) == 0);
    FUZZ_CHECK(got.vuExt.tag24Value == vuExt.tag24Value);
    MotionWindowInfo untouched;
    std::memset(&untouched, kSentinel, sizeof untouched);
    if (std::memcmp(&windows, &untouched, sizeof windows) != 0) {  // a tag-17 element
        FUZZ_CHECK(std::memcmp(&got.base.motion, &windows, sizeof windows) == 0);
    }
    uint32_t alert = 0;
    FUZZ_CHECK(Zorvel_ParseTemperatureAlert(area.data(), area.size32(), &alert) == ZORVEL_OK);
    FUZZ_CHECK(got.temperatureAlert == alert);
    uint32_t outputs = reference.ioStatus;
    FUZZ_CHECK(Zorvel_ParseDO(area.data(), area.size32(), &outputs) == ZORVEL_OK);
    FUZZ_CHECK(got.base.ioStatus == outputs);
}

// One extended parse of the packet in `packet` (rewritten in place).
// Returns true when the call got past the header decoder.
bool CheckExtendedParse(HeapBytes &packet, uint32_t structSize, bool noCheck) {
    const std::vector<uint8_t> before(packet.data(), packet.data() + packet.size());
    const Reference ref = ParseReference(before.data(), before.size());
    Record record(structSize, packet.data());
    PacketInfoV3 *r = record.get();
    const int32_t status =
        noCheck ? Zorvel_ParseV3_NoCheckTimeZoneCorrect(r) : Zorvel_ParseV3(r);

    FUZZ_CHECK(status == ZORVEL_OK || status == ZORVEL_ERROR);
    record.CheckUntouchedParts();
    FUZZ_CHECK(r->base.data == packet.data());
    if (ref.status != ZORVEL_OK) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        FUZZ_CHECK(packet.Equals(before.data()));
        if (structSize < 264) {
            FUZZ_CHECK(record.ExtendedPartUntouched());
        }
        return false;
    }

    const bool video = KindOf(before.data() + 4) == Kind::Video;
    const bool announced = video && (before[12] & 0x08u);
    const Area area = TlvAreaAfterMotionBlock(before.data(), before.size(), ref.info.headerLength);
    const bool fromPacket = (before[11] & 0x10u) && (noCheck || (before[12] & 0x04u));

    for (size_t i = 0; i < packet.size(); ++i) {
        if (i != 11 && i != 12) {
            FUZZ_CHECK(packet[i] == ref.packetAfter[i]);
        }
    }
    CheckTimeZoneBytes(before.data(), packet, fromPacket);
    CheckBaseAgainstReference(r->base, ref.info, announced);

    if (announced && area.empty()) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        if (structSize < 264) {
            FUZZ_CHECK(record.ExtendedPartUntouched());
        }
        return true;
    }
    FUZZ_CHECK(status == ZORVEL_OK);

    if (VISIBLE(record, timeZoneFromPacket)) {
        FUZZ_CHECK(r->timeZoneFromPacket == (fromPacket ? 1u : 0u));
    }
    if (VISIBLE(record, dstBias)) {
        // Positive only for a host zone whose daylight saving time sets the
        // clocks back.
        FUZZ_CHECK(r->dstBias == 0 || r->dstBias == -3600 || (!fromPacket && r->dstBias > 0));
        if (fromPacket) {
            FUZZ_CHECK(r->dstBias == ((before[11] & 0x08u) ? -3600 : 0));
        } else if (r->dstBias == -3600) {
            FUZZ_CHECK(packet[11] & 0x08u);
        }
    }
    if (VISIBLE(record, utcOffset) && fromPacket) {
        const int32_t z = ((before[11] & 0x07) << 4) | (before[12] >> 4);
        FUZZ_CHECK(r->utcOffset == (z - 48) * 900);
    }
    if (VISIBLE(record, utcOffset) && !fromPacket) {
        // The host's offset, the same for every packet, goes into the
        // header as a quarter-hour index.
        static const int32_t hostOffset = r->utcOffset;
        FUZZ_CHECK(r->utcOffset == hostOffset);
        // Daylight saving time that sets the clocks back is recorded as the
        // offset the clocks show.
        const int32_t headerOffset = r->utcOffset - (r->dstBias > 0 ? r->dstBias : 0);
        const uint32_t index = static_cast<uint32_t>((headerOffset + 43200) / 900) & 0x7Fu;
        FUZZ_CHECK((packet[11] & 0x07u) == index >> 4);
        FUZZ_CHECK(uint32_t(packet[12] >> 4) == (index & 0x0Fu));
    }
    if (VISIBLE(record, utcTimestamp)) {
        FUZZ_CHECK(r->utcTimestamp == r->base.timestamp - static_cast<uint32_t>(r->utcOffset) +
                                          static_cast<uint32_t>(r->dstBias));
    }
    if (VISIBLE(record, vuExt.motionWindows)) {
        FUZZ_CHECK(r->vuExt.motionWindows == &r->base.motion);
    }
    if (VISIBLE(record, vuExt.tag0Value)) {
        FUZZ_CHECK(r->vuExt.tag0Value == 0 ||
                   (r->vuExt.tag0Value & ~0xFFu) == ZORVEL_PRESENT_MARKER);
    }
    if (VISIBLE(record, vuExt.tag16Present)) {
        FUZZ_CHECK(r->vuExt.tag16Present <= 1);
    }
    if (VISIBLE(record, vuExt.tag24Value)) {
        FUZZ_CHECK(r->vuExt.tag24Value == 0 || r->vuExt.tag24Value == ZORVEL_PRESENT_MARKER ||
                   r->vuExt.tag24Value == (ZORVEL_PRESENT_MARKER | 1u));
    }
    if (VISIBLE(record, tlvData)) {
        FUZZ_CHECK(r->tlvData == (announced ? packet.data() + area.offset : nullptr));
    }
    if (VISIBLE(record, tlvLength)) {
        FUZZ_CHECK(r->tlvLength == (announced ? area.length : 0));
    }
    if (VISIBLE(record, temperatureAlert)) {
        FUZZ_CHECK(r->temperatureAlert <= 1);
    }
    if (VISIBLE(record, polygonCount)) {
        FUZZ_CHECK(r->polygonCount == 0);
    }
    if (VISIBLE(record, polygons)) {
        FUZZ_CHECK(r->polygons == nullptr);
    }
    if (announced && structSize >= 264) {
        CheckWalksAgainstDecoders(packet.data() + area.offset, area.length, *r, ref.info);
    }
    if (announced) {
        const MotionWindowInfo &m = r->base.motion;
        for (unsigned k = 0; k < 3; ++k) {
            // Absent windows keep the caller's bytes unless a tag-17
            // element cleared them.
            FUZZ_CHECK(m.windowEnabled[k] == 0 || m.windowEnabled[k] == 1);
            if (m.windowEnabled[k] == 1) {
                FUZZ_CHECK(m.windowAlert[k] == 0 || m.windowAlert[k] == 1);
                FUZZ_CHECK(m.windowLevel[k] <= 127);
            }
        }
    }
    return true;
}

// A packet that has been through an extended parse carries a settled time
// zone: parsing it again takes that zone and rewrites nothing.
void CheckSettledPacket(HeapBytes &packet, bool noCheck) {
    const std::vector<uint8_t> before(packet.data(), packet.data() + packet.size());
    Record record(264, packet.data());
    const int32_t status = noCheck ? Zorvel_ParseV3_NoCheckTimeZoneCorrect(record.get())
                                   : Zorvel_ParseV3(record.get());
    record.CheckUntouchedParts();
    FUZZ_CHECK(packet.Equals(before.data()));
    FUZZ_CHECK(record.get()->timeZoneFromPacket == 1);
    (void)status;
}

// No record, or one shorter than the extended part's offset: refused with
// nothing read or written, in the record or the packet.
void CheckRefusedRecords(const HeapBytes &packet, uint32_t structSize) {
    const std::vector<uint8_t> before(packet.data(), packet.data() + packet.size());
    FUZZ_CHECK(Zorvel_ParseV3(nullptr) == ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(Zorvel_ParseV3_NoCheckTimeZoneCorrect(nullptr) == ZORVEL_E_ARGUMENT);
    if (structSize >= 176) {
        return;
    }
    Record record(structSize, packet.data());
    for (auto parse : {Zorvel_ParseV3, Zorvel_ParseV3_NoCheckTimeZoneCorrect}) {
        FUZZ_CHECK(parse(record.get()) == ZORVEL_E_ARGUMENT);
        record.CheckUntouchedParts();
        FUZZ_CHECK(record.Untouched());
        FUZZ_CHECK(packet.Equals(before.data()));
    }
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input in(data, size);
    const uint32_t structSize = 176u + in.Byte();
    const uint8_t flags = in.Byte();
    if (in.size() < 4) {
        return 0;
    }
    HeapBytes packet(in.data(), in.size());
    SetLengthWord(packet.data(), packet.size());
    const bool noCheck = flags & 1u;
    if (flags & 4u) {
        CheckRefusedRecords(packet, static_cast<uint32_t>(structSize - 176));
        return 0;
    }
    if (CheckExtendedParse(packet, structSize, noCheck) && (flags & 2u)) {
        CheckSettledPacket(packet, noCheck);
    }
    return 0;
}
