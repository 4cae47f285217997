#include "piece_cuts.h"

#include <algorithm>

#include <zorvel.h>

namespace zorvel::recording {

uint64_t FindCut(const RecordingBytes &bytes, uint64_t nominal, uint64_t piece, uint64_t maxPacketSize,
                 std::vector<uint8_t> &window) {
    // A file's bytes are read a step at a time: the cut is mostly found
    // within a packet's length of the nominal offset.
    constexpr uint64_t kStep = uint64_t{64} << 10;
    const uint64_t size = bytes.size;
    const uint64_t limit = std::min(size, nominal + piece / 2);
    // data[at - base] holds byte `at` for base <= at < held.
    const uint8_t *data = bytes.data;
    uint64_t base = 0, held = data != nullptr ? size : 0;
    // A known packet start at `at` that ends within the recording; `length`: its size.
    auto knownStart = [&](uint64_t at, uint64_t &length) {
        uint8_t header[20];
        size_t available = static_cast<size_t>(std::min<uint64_t>(20, size - at));
        const uint8_t *start = nullptr;
        if (at >= base && at + available <= held) {
            start = data + (at - base);
        } else {
            available = bytes.read ? bytes.read(at, header, available) : 0;
            if (available == 0) {
                return false;
            }
            start = header;
        }
        return Zorvel_CheckPacketStart(start, available, maxPacketSize, &length) == ZORVEL_START_PACKET &&
               at + length <= size;
    };
    for (uint64_t at = nominal; at < limit; ++at) {
        if (bytes.data == nullptr && at >= held) {
            window.resize(static_cast<size_t>(std::min(size, std::min(limit, at + kStep) + 20) - at));
            const size_t got = bytes.read ? bytes.read(at, window.data(), window.size()) : 0;
            if (got == 0) {
                return 0;
            }
            data = window.data();
            base = at;
            held = at + got;
        }
        if ((uint64_t{data[at - base]} << 24) + 4 > maxPacketSize) {
            continue;  // a length word this large rules the position out: most positions, at a glance
        }
        uint64_t length = 0, next = 0;
        if (knownStart(at, length) && (at + length == size || knownStart(at + length, next))) {
            return at;
        }
    }
    return 0;
}

}  // namespace zorvel::recording
