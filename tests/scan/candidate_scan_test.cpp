// Every version of the scan for known packet starts gives the first one, at
// every start and length of the range, and reads nothing past the 19 bytes
// after its last position.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "guarded_buffer.h"
#include "stream/candidate_scan.h"

namespace {

using zorvel::stream::AvailableCandidateScans;
using zorvel::stream::KnownStart;
using zorvel::test::GuardedBuffer;

size_t FirstKnownStart(const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == 0 && KnownStart(bytes + i)) {
            return i;
        }
    }
    return count;
}

// Random bytes with zero bytes, first characters of codes, near misses and
// real headers (a length word of 16 or more, an extension that fits, a
// known code) planted densely.
std::vector<uint8_t> Planted(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto &b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    const char *codes[] = {"G711", "h264", "aac ", "metx", "7221", "G7xx", "hxyz", "PCMU"};
    for (size_t n = 0; n < size / 24; ++n) {
        const size_t at = random() % size;
        switch (random() % 4) {
        case 0: bytes[at] = 0; break;
        case 1:
            if (at + 20 <= size) {
                const uint8_t header[4] = {0, 0, static_cast<uint8_t>(random() % 3),
                                           static_cast<uint8_t>(random())};
                std::copy(header, header + 4, bytes.begin() + static_cast<long>(at));
                const char *code = codes[random() % std::size(codes)];
                std::copy(code, code + 4, bytes.begin() + static_cast<long>(at) + 4);
                bytes[at + 19] = static_cast<uint8_t>(random() % 4);
            }
            break;
        default:
            if (at + 5 <= size) {
                bytes[at] = 0;
                bytes[at + 4] = static_cast<uint8_t>("jhmD7aGSP"[random() % 9]);
            }
        }
    }
    return bytes;
}

TEST(CandidateScan, EveryVersionFindsTheFirstKnownStartWithinTheReadableBytes) {
    const auto scans = AvailableCandidateScans();
    ASSERT_GE(scans.count, 1u);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const auto bytes = Planted(700, seed);
        // Ranges that end where the readable bytes end (count + 19), so a
        // read further faults, at every start and length up to 200.
        for (size_t count = 0; count <= 200; ++count) {
            const size_t from = bytes.size() - count - 19;
            for (size_t back = 0; back < 3; ++back) {
                const size_t start = from - back * 97;
                const size_t span = count + back * 97;
                const GuardedBuffer guarded(std::span(bytes.data() + start, span + 19));
                const size_t expected = FirstKnownStart(guarded.data(), span);
                for (size_t s = 0; s < scans.count; ++s) {
                    ASSERT_EQ(scans.scan[s](guarded.data(), span), expected)
                        << "version " << s << ", seed " << seed << ", count " << span;
                }
            }
        }
    }
}

}  // namespace
