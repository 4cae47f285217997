// Recordings of generated packets, for the stream reader's tests and
// benchmarks: video, audio and metadata packets with payloads of random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet_builder.h"

namespace zorvel::test {

// count packets of mixed kinds, the same for the same seed. Payloads are
// random bytes of 0 to maxPayload bytes.
std::vector<Bytes> MixedPackets(size_t count, uint32_t seed, size_t maxPayload = 600);

// count packets of one codec with payloads of exactly payloadSize random bytes.
std::vector<Bytes> UniformPackets(size_t count, const char *codec, size_t payloadSize,
                                  uint32_t seed);

Bytes Concatenate(const std::vector<Bytes> &packets);

}  // namespace zorvel::test
