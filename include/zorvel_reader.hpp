/*
 * zorvel_reader.hpp - zorvel::PacketReader, the C++ face of the library's
 * stream reader (ZorvelReader in zorvel.h).
 *
 * A thin owner of a ZorvelReader handle: the rules live in the compiled
 * library (see the comment of ZorvelReader in zorvel.h), so a fix there
 * reaches C++ callers without recompiling them, and C and C++ callers see
 * the same events. zorvel.hpp includes this header; including either one
 * gives both.
 */
#include "zorvel.hpp"

/* Read from the end of zorvel.hpp, where its mode macros are still set. */
#if !defined(ZORVEL_READER_HPP) && defined(ZORVEL_HPP_MODE)
#define ZORVEL_READER_HPP

namespace zorvel {
inline namespace ZORVEL_HPP_MODE {

/* ------------------------------------------------------------------------ */
/* Reading a stream                                                          */
/* ------------------------------------------------------------------------ */

/** Options of a PacketReader (ZorvelReaderOptions). */
struct ReaderOptions {
    /** The largest packet (4 + L bytes) the reader buffers whole. A larger
     *  one is handed out as a prefix of its first ZORVEL_PACKET_READ_LIMIT
     *  bytes and the rest is passed over. A value below
     *  ZORVEL_PACKET_READ_LIMIT counts as ZORVEL_PACKET_READ_LIMIT; 0 as the
     *  default. */
    uint64_t max_packet_size = uint64_t{64} << 20;
    /** Search every packet handed out for a confirmed start inside it (see
     *  zorvel.h). Off, a length word damaged into one that leads exactly to
     *  a later packet's start takes the packets between with it, and the
     *  reader costs about a copy of the bytes. */
    bool search_inside_packets = true;
};

/** One event of a PacketReader (ZorvelStreamEvent). */
struct StreamEvent {
    enum class Kind {
        packet,    /* a packet: packet, offset, size = 4 + L */
        skipped,   /* bytes where no packet starts: offset, size, reason */
        truncated, /* the stream ended inside a packet: offset, size (bytes
                      present), missing */
        damaged,   /* a packet handed out earlier (or a claim not handed
                      out: decided before its end, or cut by the end of
                      input) whose claim was contradicted: offset, size
                      (the bytes it really covered), claimed */
    };

    Kind kind;
    /** packet events: the packet's bytes in the reader's buffer (or in
     *  bytes fed in place), writable, valid until the next call of the
     *  reader. A prefix (is_prefix()) for a packet above max_packet_size.
     *  Empty for the other kinds. */
    PacketView packet;
    /** Where the event's bytes start in the stream (the first byte fed is
     *  offset 0). */
    uint64_t offset;
    /** packet: 4 + L, the bytes the packet claims in the stream (also for a
     *  prefix); skipped: the bytes passed over; truncated: the bytes of the
     *  packet that arrived; damaged: the bytes the packet really covered. */
    uint64_t size;
    /** truncated: the bytes the packet still lacked (when not even its
     *  length word arrived: those its 20-byte header lacked, a lower
     *  bound); 0 for the other kinds. */
    uint64_t missing;
    /** damaged: 4 + L as the packet's length word claimed; 0 otherwise. */
    uint64_t claimed = 0;
    /** skipped: the ZORVEL_REASON_* of the header read at offset (see
     *  ZorvelStreamEvent::reason); 0 otherwise. */
    int32_t reason = 0;

    /** A packet event that holds only the first ZORVEL_PACKET_READ_LIMIT
     *  bytes of a packet above max_packet_size. */
    bool is_prefix() const noexcept { return kind == Kind::packet && packet.is_prefix(); }
};

/** Splits a byte stream (a connection, a recording) into packets, finds its
 *  way back to packets after damage, and says what it passed over: the
 *  library's stream reader (ZorvelReader in zorvel.h, whose comment gives
 *  the rules), owned.
 *
 *      zorvel::PacketReader reader;
 *      reader.feed(bytes, count);          // any chunk size, 1 byte up
 *      while (auto event = reader.next()) { ... }
 *      reader.finish();                    // end of input
 *      while (auto event = reader.next()) { ... }
 *
 *  Moves, does not copy. Not thread-safe: one reader belongs to one thread
 *  at a time. Nothing throws: when memory runs out, feed() says so
 *  (Status::out_of_memory) and the events before stay intact. */
class PacketReader {
public:
    PacketReader() noexcept : PacketReader(ReaderOptions{}) {}
    explicit PacketReader(ReaderOptions options) noexcept {
        ZorvelReaderOptions settings{};
        settings.structSize = sizeof settings;
        settings.searchInsidePackets = options.search_inside_packets ? 1u : 0u;
        settings.maxPacketSize = options.max_packet_size;
        if (Zorvel_ReaderCreate(&settings, &reader_) != ZORVEL_OK) {
            reader_ = nullptr;  // every feed reports Status::out_of_memory
        }
    }
    PacketReader(PacketReader &&other) noexcept
        : reader_(other.reader_), fed_(other.fed_), finished_(other.finished_) {
        other.reader_ = nullptr;
    }
    PacketReader &operator=(PacketReader &&other) noexcept {
        if (this != &other) {
            Zorvel_ReaderDestroy(reader_);
            reader_ = other.reader_;
            fed_ = other.fed_;
            finished_ = other.finished_;
            other.reader_ = nullptr;
        }
        return *this;
    }
    PacketReader(const PacketReader &) = delete;
    PacketReader &operator=(const PacketReader &) = delete;
    ~PacketReader() { Zorvel_ReaderDestroy(reader_); }

    /** Appends bytes[0 .. count-1] to the stream; the reader copies what it
     *  still needs of them (its buffer holds at most twice max_packet_size
     *  and 20 bytes, plus the last chunk and 64 KiB). Ignored after
     *  finish(), and for count 0. A null
     *  bytes with count above 0 is a programming error (the process ends).
     *  Results: Status::ok; Status::out_of_memory when the bytes could not
     *  be taken (feed them again, or give up). */
    Status feed(const uint8_t *bytes, size_t count) noexcept {
        if (bytes == nullptr && count != 0) {
            std::terminate();
        }
        return take(Zorvel_ReaderFeed(reader_, bytes, count), count);
    }
    /** The same for char or std::byte bytes, and for a byte range of any of
     *  the three (a std::string_view, a std::vector<std::byte>, ...). */
    Status feed(const char *bytes, size_t count) noexcept { return feed(detail::as_bytes(bytes), count); }
    Status feed(const std::byte *bytes, size_t count) noexcept {
        return feed(detail::as_bytes(bytes), count);
    }
    template <typename Bytes, typename = std::enable_if_t<is_readable_byte_range_v<Bytes>>>
    Status feed(const Bytes &bytes) noexcept {
        return feed(detail::as_bytes(std::data(bytes)), static_cast<size_t>(std::size(bytes)));
    }

    /** Appends bytes the caller keeps (a mapped file) without copying them
     *  (Zorvel_ReaderFeedInPlace): they must stay valid and unchanged, but
     *  for what parses write into packets handed out, until the next feed
     *  of this reader or its end. Results: those of feed(). */
    Status feed_in_place(uint8_t *bytes, size_t count) noexcept {
        if (bytes == nullptr && count != 0) {
            std::terminate();
        }
        return take(Zorvel_ReaderFeedInPlace(reader_, bytes, count), count);
    }
    template <typename Bytes, typename = std::enable_if_t<is_byte_range_v<Bytes>>>
    Status feed_in_place(Bytes &bytes) noexcept {
        return feed_in_place(std::data(bytes), static_cast<size_t>(std::size(bytes)));
    }

    /** The end of the input: next() then hands out what is left. */
    void finish() noexcept {
        if (reader_ != nullptr) {
            (void)Zorvel_ReaderFinish(reader_);
        }
        finished_ = true;
    }

    /** The next event, or none until more bytes are fed (or, after
     *  finish(), none ever again). A packet event's view is valid until the
     *  next call of the reader. */
    std::optional<StreamEvent> next() noexcept {
        ZorvelStreamEvent e{};
        e.structSize = sizeof e;
        if (reader_ == nullptr || Zorvel_ReaderNext(reader_, &e) != 1) {
            return std::nullopt;
        }
        return event_of(e);
    }

    /** The events that are ready, up to kBatch of them, each handed to
     *  visit(const StreamEvent &) in order: the same events as next()
     *  calls would give one by one, at the cost of one call of the library
     *  (Zorvel_ReaderNextBatch). Their packet views are valid until the
     *  next call of the reader. A batch may end before the events that are
     *  ready do (see Zorvel_ReaderNextBatch); only 0 means none is ready.
     *  Results: the number of events visited. */
    static constexpr size_t kBatch = 64;
    template <typename Visit>
    size_t next_batch(Visit &&visit) noexcept(noexcept(visit(std::declval<const StreamEvent &>()))) {
        ZorvelStreamEvent records[kBatch];
        records[0].structSize = sizeof records[0];
        size_t count = 0;
        if (reader_ == nullptr ||
            Zorvel_ReaderNextBatch(reader_, records, kBatch, &count) != ZORVEL_OK) {
            return 0;
        }
        for (size_t i = 0; i < count; ++i) {
            visit(static_cast<const StreamEvent &>(event_of(records[i])));
        }
        return count;
    }

    /** The bytes of memory the reader's buffer takes now (bytes fed in
     *  place are the caller's). */
    size_t buffered_size() const noexcept {
        return Zorvel_ReaderBufferedSize(reader_);  // size_t is 64 bits here
    }
    /** The offset in the stream of the byte after the last one fed. */
    uint64_t stream_size() const noexcept { return fed_; }

private:
    static StreamEvent event_of(const ZorvelStreamEvent &e) noexcept {
        const auto kind = static_cast<StreamEvent::Kind>(e.kind - ZORVEL_EVENT_PACKET);
        const PacketView view = e.packet != nullptr
                                    ? PacketView(e.packet, e.packetBytes, e.size)
                                    : PacketView(nullptr, 0, 0);
        return StreamEvent{kind, view, e.offset, e.size, e.missing, e.claimed, e.reason};
    }

    Status take(int32_t status, size_t count) noexcept {
        if (reader_ == nullptr) {
            return Status::out_of_memory;
        }
        if (status == ZORVEL_OK) {
            fed_ += count;
            return Status::ok;
        }
        // Bytes fed after finish() are ignored, as they always were.
        return finished_ && status == ZORVEL_ERROR ? Status::ok : static_cast<Status>(status);
    }

    ZorvelReader *reader_ = nullptr;
    uint64_t fed_ = 0;
    bool finished_ = false;
};

}  // inline namespace ZORVEL_HPP_MODE
}  // namespace zorvel

#endif /* ZORVEL_READER_HPP */
