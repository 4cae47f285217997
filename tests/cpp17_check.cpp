// Instantiates every template of zorvel.hpp, so that the header is known to
// compile as C++17 (no std::span) and, in one of the two builds, without
// exceptions. Compiled only, never run.
#include <array>
#include <cstdint>
#include <vector>

#include "zorvel.hpp"

// External linkage, so that the compiler has to keep every instantiation.
namespace zorvel_cpp17_check {

// Calls the C++ header with the kinds of argument a caller may have: arrays, vectors, const
// ranges, char and std::byte. Results are added into Totals so that they are used; the sums
// themselves mean nothing. The one function walks TLV areas first, then turns the buffer into a
// view and hands that view to the parse, polygon and audio helpers, and ends with the stream
// reader and the owning polygon block.
struct Totals {
    uint32_t elements = 0;
    size_t polygons = 0;
};

// area is a reference to an array, so its length of 8 stays part of the type and the range form
// can deduce it; a pointer parameter would have lost it.
Totals UseEveryPart(std::vector<uint8_t> &buffer, uint8_t (&area)[8]) {
    Totals totals;
    auto countElement = [&totals](const TlvElement &) {
        ++totals.elements;
        return true;
    };
    (void)zorvel::for_each_element(area, countElement);
    (void)zorvel::for_each_element(area, sizeof area, [](const TlvElement &e) { return e.tag != 3; });
    std::array<uint8_t, 4> small{};
    (void)zorvel::for_each_element(small, countElement);

    const zorvel::Result<zorvel::PacketView> packet = zorvel::PacketView::from(buffer);
    if (!packet) {
        return totals;
    }
    if (const auto info = zorvel::parse(*packet)) {
        totals.elements += static_cast<uint32_t>(zorvel::codec_name(info->codecType).size());
    }
    const auto extended = zorvel::parse_extended(*packet, zorvel::PacketTimeZone::always);
    if (extended.ok()) {
        // The copy is taken from a const result, which brings in the record's copy constructor and
        // the const dereference.
        zorvel::ExtendedPacketInfo copy = *extended;
        totals.elements += copy.vuExt.motionWindows->windowEnabled[0] > 0 ? 1u : 0u;
    }
    if (const auto entries = zorvel::polygons(*packet)) {
        for (const PolygonMotionEntry &entry : *entries) {
            totals.polygons += entry.valid ? 1 : 0;
        }
    }
    if (const auto info = zorvel::parse(*packet)) {
        if (const auto sizes = zorvel::audio_frame_sizes(*info)) {
            for (uint32_t size : *sizes) {
                totals.elements += size;
            }
        }
        if (const auto extra = zorvel::audio_extra_value(*info)) {
            totals.elements += extra->audioExtValue;
        }
        totals.polygons += zorvel::media_class_name(zorvel::media_class(info->codecType)).size();
        // value_or is called on a temporary result here, so its rvalue form gets instantiated.
        totals.polygons += zorvel::parse(*packet).value_or(*info).frameCount;
    }
    const std::vector<uint8_t> &readOnly = buffer;
    const std::array<std::byte, 3> bytes{};
    // The array has four bytes with the closing NUL, hence sizeof text - 1 passes three.
    const char text[] = "\x01\x01\x01";
    (void)zorvel::for_each_element(readOnly, countElement);
    (void)zorvel::for_each_element(bytes, countElement);
    (void)zorvel::for_each_element(text, sizeof text - 1, countElement);
    if (const auto start = zorvel::check_packet_start(bytes, uint64_t{1} << 20)) {
        totals.polygons += start->start == zorvel::PacketStart::packet ? 1u : 0u;
    }
    if (const auto start = zorvel::check_packet_start(text, sizeof text - 1, 1024)) {
        totals.polygons += static_cast<size_t>(start->size);
    }
    zorvel::PacketReader reader(zorvel::ReaderOptions{uint64_t{1} << 20});
    reader.feed(buffer.data(), buffer.size());
    reader.feed(bytes);
    reader.feed(text, sizeof text - 1);
    reader.finish();
    // Events are drained after finish, and the loop ends when next has nothing more to give.
    while (const auto event = reader.next()) {
        totals.polygons += event->kind == zorvel::StreamEvent::Kind::packet ? event->packet.size() : 0;
        totals.polygons += event->is_prefix() ? 1u : 0u;
    }
    auto block = zorvel::PolygonBlock::from_packet(*packet);
    if (block) {
        // block is not const because the move has to take its entries away; owner then holds them
        // until the scope ends.
        zorvel::PolygonBlock owner = std::move(*block);
        for (const PolygonMotionEntry &entry : owner) {
            totals.polygons += entry.valid ? 1 : 0;
        }
    }
    return totals;
}

}  // namespace zorvel_cpp17_check
