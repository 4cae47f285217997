// Splits a byte stream into packets (a 4-byte big-endian length word L, then
// L bytes) in bounded memory: a packet's leading bytes are copied out for
// decoding and the rest of its payload is read past, never kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvel::inspect {

// The bytes of a packet that decoding gets. Every call the inspector makes
// reads at most the header (20 + 4 * 255 = 1040 bytes) and the audio block
// (up to byte 538), and the library never reads beyond byte 3 + L; so a copy
// of this many leading bytes, or of the whole packet when it is shorter,
// holds all that decoding can look at, whatever the payload size.
inline constexpr size_t kDecodedPrefix = 4096;

struct Packet {
    uint64_t offset = 0;      // of the length word, from the start of the input
    uint32_t lengthWord = 0;  // L
    size_t prefixSize = 0;    // min(4 + L, kDecodedPrefix)
    std::array<uint8_t, kDecodedPrefix> prefix{};

    uint64_t size() const { return uint64_t{4} + lengthWord; }
};

class PacketStream {
public:
    enum class Result { Packet, End, Truncated, ReadError };

    explicit PacketStream(int fd);

    // Fills `packet` with the next whole packet. Truncated: the input ended
    // inside a packet (truncatedOffset() and missingBytes() say where and by
    // how much). ReadError: read(2) failed (errno is kept).
    Result Next(Packet &packet);

    uint64_t bytesRead() const { return consumed_; }
    uint64_t truncatedOffset() const { return truncatedOffset_; }
    uint64_t missingBytes() const { return missingBytes_; }

private:
    // Makes at least `count` bytes available in the buffer, fewer only at
    // the end of the input. Returns the bytes available, or -1 on error.
    long long Want(size_t count);

    int fd_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;  // first unconsumed byte of buffer_
    size_t end_ = 0;    // one past the last valid byte of buffer_
    bool eof_ = false;
    uint64_t consumed_ = 0;
    uint64_t truncatedOffset_ = 0;
    uint64_t missingBytes_ = 0;
};

}  // namespace zorvel::inspect
