// Polygon motion elements and the entries they should decode to, for the
// polygon tests. Entries are compared as their 32 raw bytes so that the
// alignment bytes are checked too.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {

constexpr uint8_t kTagPolygon = 20;
constexpr size_t kRecordBytes = 18;

// Record number `index`: identifier, alert/level byte and the eight points
// all differ from one index to the next, and every point has its top bit
// set in some records, so sign and byte order slips show.
inline Bytes NumberedRecord(unsigned index) {
    Bytes record;
    record.push_back(static_cast<uint8_t>(index));
    record.push_back(static_cast<uint8_t>(index * 53 + 7));
    for (unsigned j = 0; j < 8; ++j) {
        const unsigned point = (index * 8 + j) * 2477u + 0x0101u;
        record.push_back(static_cast<uint8_t>(point >> 8));
        record.push_back(static_cast<uint8_t>(point));
    }
    return record;
}

// A polygon value: count byte, then `records` numbered records from `first`.
inline Bytes PolygonValue(uint8_t count, unsigned records, unsigned first = 0) {
    Bytes value{count};
    for (unsigned i = 0; i < records; ++i) {
        const Bytes record = NumberedRecord(first + i);
        value.insert(value.end(), record.begin(), record.end());
    }
    return value;
}

// A tag-20 element with `count` complete records numbered from `first`.
inline Bytes PolygonElement(uint8_t count, unsigned first = 0) {
    return TlvElementBytes(kTagPolygon, PolygonValue(count, count, first));
}

// An "h264" packet whose TLV area is `area`, ending at the end of the header
// (the packet has no payload, so the packet size is the header length).
inline Bytes VideoPacket(const Bytes &area, std::string_view codec = "h264") {
    return PacketBuilder().Codec(codec).Tlv(area).Build();
}

using EntryImage = std::array<uint8_t, sizeof(PolygonMotionEntry)>;

// The bytes an entry decoded from an 18-byte record must have, laid out by
// hand: id at 0, valid at 4, alert at 8, level at 12, points from 14, and
// zero in every alignment byte.
inline EntryImage ExpectedImage(const uint8_t *record) {
    EntryImage image{};
    const int32_t valid = 1;
    const int32_t alert = record[1] >> 7;
    image[0] = record[0];
    std::memcpy(&image[4], &valid, 4);
    std::memcpy(&image[8], &alert, 4);
    image[12] = record[1] & 0x7F;
    for (size_t j = 0; j < 8; ++j) {
        const auto point = static_cast<int16_t>((record[2 + 2 * j] << 8) | record[3 + 2 * j]);
        std::memcpy(&image[14 + 2 * j], &point, 2);
    }
    return image;
}

inline EntryImage NumberedImage(unsigned index) { return ExpectedImage(NumberedRecord(index).data()); }

inline EntryImage ImageOf(const PolygonMotionEntry &entry) {
    EntryImage image;
    std::memcpy(image.data(), &entry, image.size());
    return image;
}

}  // namespace zorvel::test
