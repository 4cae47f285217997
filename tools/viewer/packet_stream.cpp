/*
 * Reads packets one after another from a file descriptor through a fixed buffer, keeping only each
 * packet's leading bytes and passing over the rest. Want keeps the bytes between begin_ and end_
 * filled, and Next consumes them while consumed_ tracks the position in the input. When the input
 * ends inside a packet, Next records where that packet began and how many bytes it lacked.
 */
#include "packet_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace zorvel::inspect {
namespace {

// Large reads keep the system-call count per byte near that of cat.
constexpr size_t kBufferSize = size_t{1} << 20;

}  // namespace

PacketStream::PacketStream(int fd) : fd_(fd), buffer_(kBufferSize) {}

// Returns the unread bytes held, which are fewer than count only at the end of input, or -1 on a
// read error. count must not exceed the buffer size: a full buffer would make read return 0, which
// is taken for the end.
long long PacketStream::Want(size_t count) {
    if (end_ - begin_ >= count || eof_) {
        return static_cast<long long>(end_ - begin_);
    }
    // Moving the unread bytes to the front makes room and lets end_ alone be compared with count
    // below. It also invalidates pointers into the buffer.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < count && !eof_) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        eof_ = got == 0;
        end_ += static_cast<size_t>(got);
    }
    return static_cast<long long>(end_ - begin_);
}

PacketStream::Result PacketStream::Next(Packet &packet) {
    const long long head = Want(4);
    if (head < 0) {
        return Result::ReadError;
    }
    if (head == 0) {
        return Result::End;
    }
    packet.offset = consumed_;
    if (head < 4) {
        truncatedOffset_ = consumed_;
        // The length is still unknown, so only the rest of the length word counts as missing: 3
        // bytes held give 1.
        missingBytes_ = 4 - static_cast<uint64_t>(head);
        consumed_ += static_cast<uint64_t>(head);
        begin_ = end_;
        return Result::Truncated;
    }
    const uint8_t *word = buffer_.data() + begin_;
    packet.lengthWord = (uint32_t{word[0]} << 24) | (uint32_t{word[1]} << 16) |
                        (uint32_t{word[2]} << 8) | uint32_t{word[3]};
    packet.prefixSize = static_cast<size_t>(std::min<uint64_t>(packet.size(), kDecodedPrefix));

    const long long available = Want(packet.prefixSize);
    if (available < 0) {
        return Result::ReadError;
    }
    if (static_cast<size_t>(available) < packet.prefixSize) {
        truncatedOffset_ = consumed_;
        // Here the length is known, so the whole packet counts: 30 bytes held of 100 leave 70
        // missing.
        missingBytes_ = packet.size() - static_cast<uint64_t>(available);
        consumed_ += static_cast<uint64_t>(available);
        begin_ = end_;
        return Result::Truncated;
    }
    // The copy must be made before the loop below, whose reads overwrite the buffer. Nothing has
    // been consumed yet, so the loop starts from the full size.
    std::memcpy(packet.prefix.data(), buffer_.data() + begin_, packet.prefixSize);

    // Read past the rest, a buffer at a time.
    uint64_t left = packet.size();
    while (left > 0) {
        const long long got = Want(1);
        if (got < 0) {
            return Result::ReadError;
        }
        if (got == 0) {
            // consumed_ has already moved past the packet's start, so the saved offset is used.
            truncatedOffset_ = packet.offset;
            missingBytes_ = left;
            return Result::Truncated;
        }
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(got)));
        begin_ += step;
        consumed_ += step;
        left -= step;
    }
    return Result::Packet;
}

}  // namespace zorvel::inspect
