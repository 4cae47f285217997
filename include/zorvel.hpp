/*
 * zorvel.hpp - a C++ interface over the C functions of zorvel.h.
 *
 * Header-only, C++17 or later, with or without exceptions enabled. It adds
 * no symbol to the library and changes nothing of its C interface; every
 * function below is inline and calls at most one function of zorvel.h.
 *
 * What it adds over the C calls:
 *   - A packet is a PacketView, which can only be made from a buffer that
 *     holds the 4 + L bytes its length word L announces. A short buffer is
 *     reported as Status::short_buffer and the library is never called
 *     with it.
 *   - Results are a Result<T>: a value or a Status, never an exception.
 *     Nothing in this header throws; the only exception that can leave one
 *     of its functions is one that the caller's own callable threw (see
 *     for_each_element).
 *   - PolygonBlock owns an entry block of Zorvel_AllocatePolygonMotion and
 *     releases it exactly once with Zorvel_Free.
 *   - ExtendedPacketInfo keeps the pointer that a PacketInfoV3 holds into
 *     itself (vuExt.motionWindows) valid when the record is copied.
 *
 * Byte buffers are passed as a pointer and a size, or as any contiguous
 * range of uint8_t with data() and size() (std::vector, std::array,
 * std::span, C arrays). The buffers must be writable: the library writes
 * into packets (see zorvel.h) and callbacks may write through a TLV
 * element's value.
 *
 * The lifetimes are those of the C interface: a PacketView, and every
 * record or element made from it, points into the caller's buffer and is
 * valid only while that buffer lives.
 */
#ifndef ZORVEL_HPP
#define ZORVEL_HPP

/* Checked before anything is included, so that an unsuitable build gets one
 * clear error instead of many that follow from it. */
#if defined(_MSVC_LANG)
#  define ZORVEL_HPP_STANDARD _MSVC_LANG
#else
#  define ZORVEL_HPP_STANDARD __cplusplus
#endif
#if ZORVEL_HPP_STANDARD < 201703L
#  error "zorvel.hpp needs C++17 or later; zorvel.h serves C and older C++"
#elif defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ != 8
#  error "zorvel.hpp serves 64-bit data models only (8-byte pointers)"
#else

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#  include <exception>
#  define ZORVEL_HPP_EXCEPTIONS 1
#else
#  define ZORVEL_HPP_EXCEPTIONS 0
#endif

/* C++20 adds std::span overloads and checks failure statuses while
 * compiling (consteval). */
#if ZORVEL_HPP_STANDARD >= 202002L
#  include <span>
#  define ZORVEL_HPP_CXX20 1
#else
#  define ZORVEL_HPP_CXX20 0
#endif

/* Some definitions below differ with the exception mode (the TLV walk keeps
 * and rethrows a visitor's exception only where there are exceptions) and
 * with the language standard (std::span overloads and the compile-time
 * check of failure statuses from C++20 on). Each
 * combination gets an inline namespace of its own, so that units built in
 * different modes and linked into one program never share one of these
 * definitions: every inline function and template has one meaning per
 * mode, and the linker keeps one copy per mode. Callers spell the names
 * zorvel::X as before. */
#if ZORVEL_HPP_EXCEPTIONS && ZORVEL_HPP_CXX20
#  define ZORVEL_HPP_MODE cxx20_exceptions
#elif ZORVEL_HPP_EXCEPTIONS
#  define ZORVEL_HPP_MODE cxx17_exceptions
#elif ZORVEL_HPP_CXX20
#  define ZORVEL_HPP_MODE cxx20_no_exceptions
#else
#  define ZORVEL_HPP_MODE cxx17_no_exceptions
#endif

#include "zorvel.h"

namespace zorvel {
inline namespace ZORVEL_HPP_MODE {

/* ------------------------------------------------------------------------ */
/* Status and results                                                        */
/* ------------------------------------------------------------------------ */

/** The status codes of zorvel.h, and short_buffer, which only this
 *  interface reports (the library never returns -2). */
enum class Status : int32_t {
    ok = ZORVEL_OK,
    error = ZORVEL_ERROR,
    bad_argument = ZORVEL_E_ARGUMENT,
    over_capacity = ZORVEL_E_CAPACITY,
    short_buffer = -2, /* the buffer is shorter than the packet it starts */
};

namespace detail {
// Not constexpr on purpose: a Result made from Status::ok at compile time
// calls it and so does not compile.
inline void status_ok_is_not_a_failure() noexcept {}
}  // namespace detail

/** A value of type T, or the failure Status that explains why there is none.
 *
 *  A failed Result is made from a failure status: `return Status::error;`.
 *  From C++20 on that conversion is evaluated at compile time and
 *  Status::ok does not compile (a success always carries a value); a
 *  status known only at run time goes through Result::failure(). Under
 *  C++17 the conversion cannot be checked while compiling and a Status::ok
 *  ends the process, as failure() does.
 *
 *  Reading the value of a failed result is a programming error: it ends the
 *  process (std::abort) instead of throwing or reading garbage. The value of
 *  a temporary Result is handed out by value (moved out of it), so that
 *  `*parse(...)` and `for (auto &x : *make_range(...))` never refer into a
 *  Result that is already gone. */
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) noexcept(std::is_nothrow_move_constructible_v<T>)
        : value_(std::move(value)) {}
    /** A success whose value is made in place from args. */
    template <typename... Args>
    explicit Result(std::in_place_t, Args &&...args) noexcept(
        std::is_nothrow_constructible_v<T, Args...>)
        : value_(std::in_place, std::forward<Args>(args)...) {}
#if ZORVEL_HPP_CXX20
    /** A failure; status must be a constant other than Status::ok. */
    consteval Result(Status status) noexcept : status_(status) {
        if (status == Status::ok) {
            detail::status_ok_is_not_a_failure();
        }
    }
#else
    /** A failure; status must not be Status::ok (that ends the process). */
    Result(Status status) noexcept : status_(checked_failure(status)) {}
#endif
    /** A failure from a status known only at run time (such as one returned
     *  by a C call); status must not be Status::ok: that ends the process. */
    static Result failure(Status status) noexcept { return Result(Failed{}, status); }

    bool ok() const noexcept { return status_ == Status::ok; }
    explicit operator bool() const noexcept { return ok(); }
    Status status() const noexcept { return status_; }

    T &value() & noexcept { return checked(), *value_; }
    const T &value() const & noexcept { return checked(), *value_; }
    T value() && noexcept(std::is_nothrow_move_constructible_v<T>) {
        return checked(), std::move(*value_);
    }
    T &operator*() & noexcept { return value(); }
    const T &operator*() const & noexcept { return value(); }
    T operator*() && noexcept(std::is_nothrow_move_constructible_v<T>) {
        return std::move(*this).value();
    }
    // A const temporary cannot give its value away and would hand out a
    // reference into itself: refused.
    void value() const && = delete;
    void operator*() const && = delete;
    T *operator->() noexcept { return &value(); }
    const T *operator->() const noexcept { return &value(); }

    /** The value, or fallback converted to T when there is none. */
    template <typename U>
    T value_or(U &&fallback) const & {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U &&fallback) && {
        return value_ ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    struct Failed {};
    Result(Failed, Status status) noexcept : status_(checked_failure(status)) {}

    static Status checked_failure(Status status) noexcept {
        if (status == Status::ok) {
            std::abort();
        }
        return status;
    }
    void checked() const noexcept {
        if (!value_) {
            std::abort();
        }
    }

    Status status_ = Status::ok;
    std::optional<T> value_;
};

namespace detail {

template <typename Bytes, typename = void>
struct IsByteRange : std::false_type {};
template <typename Bytes>
struct IsByteRange<Bytes, std::void_t<decltype(std::data(std::declval<Bytes &>())),
                                      decltype(std::size(std::declval<Bytes &>()))>>
    : std::is_convertible<decltype(std::data(std::declval<Bytes &>())), uint8_t *> {};

}  // namespace detail

/** True for the ranges this header takes as a byte buffer: contiguous,
 *  writable uint8_t with data() and size(). */
template <typename Bytes>
inline constexpr bool is_byte_range_v = detail::IsByteRange<std::remove_reference_t<Bytes>>::value;

/* ------------------------------------------------------------------------ */
/* Packets                                                                   */
/* ------------------------------------------------------------------------ */

/** A packet whose 4 + L bytes are known to lie in the caller's buffer.
 *  It can only be made by from(), which checks that; every function here
 *  that takes a packet takes a PacketView. It does not own the bytes. */
class PacketView {
public:
    /** Checks that data[0 .. size-1] holds the whole packet that starts at
     *  data: at least the 4 bytes of the length word L and then 4 + L
     *  bytes. Bytes after the packet are allowed and are not part of the
     *  view. Reads only the length word, and nothing when size is below 4.
     *  Results: the view; Status::short_buffer when the buffer is shorter
     *  than that; Status::bad_argument for a null data. */
    static Result<PacketView> from(uint8_t *data, size_t size) noexcept {
        if (data == nullptr) {
            return Status::bad_argument;
        }
        if (size < 4) {
            return Status::short_buffer;
        }
        const uint32_t lengthWord = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                                    (uint32_t{data[2]} << 8) | uint32_t{data[3]};
        // In 64 bits, so that a length word near 2^32 cannot wrap around.
        const uint64_t packetSize = uint64_t{4} + lengthWord;
        if (uint64_t{size} < packetSize) {
            return Status::short_buffer;
        }
        return PacketView(data, static_cast<size_t>(packetSize));
    }

    /** The same for a buffer held in a named range (a temporary container
     *  would die before the view). */
    template <typename Bytes, typename = std::enable_if_t<is_byte_range_v<Bytes>>>
    static Result<PacketView> from(Bytes &bytes) noexcept {
        return from(std::data(bytes), static_cast<size_t>(std::size(bytes)));
    }

#if ZORVEL_HPP_CXX20
    static Result<PacketView> from(std::span<uint8_t> bytes) noexcept {
        return from(bytes.data(), bytes.size());
    }
#endif

    /** The packet's first byte. */
    uint8_t *data() const noexcept { return data_; }
    /** 4 + L: the packet's bytes, without what followed it in the buffer. */
    size_t size() const noexcept { return size_; }
    /** L, the length word of bytes 0 to 3. */
    uint32_t length_word() const noexcept { return static_cast<uint32_t>(size_ - 4); }

private:
    PacketView(uint8_t *data, size_t size) noexcept : data_(data), size_(size) {}

    uint8_t *data_;
    size_t size_;
};

/** Decodes the header of a packet (Zorvel_Parse) into a fresh record whose
 *  data is the packet. AMR audio with a rate block has its rate bytes
 *  rewritten in the packet, as zorvel.h describes.
 *  Results: the record; Status::error for a malformed packet. */
inline Result<PacketInfo> parse(PacketView packet) noexcept {
    // Filled where it is returned: one result object, no copy of the record.
    Result<PacketInfo> result(std::in_place);
    result->data = packet.data();
    const int32_t status = Zorvel_Parse(&*result);
    if (status != ZORVEL_OK) {
        result = Result<PacketInfo>::failure(static_cast<Status>(status));
    }
    return result;
}

/** A full PacketInfoV3 (structSize 264) that keeps vuExt.motionWindows
 *  pointing at its own base.motion when it is copied, as it does after an
 *  extended parse. It is a PacketInfoV3 and can be handed to every C call
 *  that takes one. A copy made into a plain PacketInfoV3 does not get this
 *  care: its motionWindows still points into the record it came from. */
struct ExtendedPacketInfo : PacketInfoV3 {
    /** All zero, structSize 264, motionWindows at base.motion. */
    ExtendedPacketInfo() noexcept : PacketInfoV3{} {
        structSize = ZORVEL_PACKETINFOV3_SIZE;
        vuExt.motionWindows = &base.motion;
    }
    ExtendedPacketInfo(const ExtendedPacketInfo &other) noexcept : PacketInfoV3(other) {
        adopt_self_pointer(other);
    }
    ExtendedPacketInfo &operator=(const ExtendedPacketInfo &other) noexcept {
        PacketInfoV3::operator=(other);
        adopt_self_pointer(other);
        return *this;
    }

private:
    // A motionWindows that the caller pointed elsewhere is copied as it is.
    void adopt_self_pointer(const ExtendedPacketInfo &other) noexcept {
        if (other.vuExt.motionWindows == &other.base.motion) {
            vuExt.motionWindows = &base.motion;
        }
    }
};

static_assert(sizeof(ExtendedPacketInfo) == sizeof(PacketInfoV3),
              "ExtendedPacketInfo adds no bytes to PacketInfoV3");

/** Which time zone an extended parse takes from a packet that carries one
 *  (header byte 11 bit 4). */
enum class PacketTimeZone {
    when_settled, /* only once byte 12 bit 2 is set: Zorvel_ParseV3 */
    always,       /* whatever byte 12 says: Zorvel_ParseV3_NoCheckTimeZoneCorrect */
};

/** Decodes a packet into a full extended record (structSize 264), settles
 *  its time zone and walks its TLV area. Header bytes 11 and 12 of the
 *  packet receive the settled time zone, as zorvel.h describes.
 *  record.base.data and record.tlvData point into the packet.
 *  Results: the record; Status::error for a malformed packet or a video
 *  packet whose announced TLV area is empty. */
inline Result<ExtendedPacketInfo> parse_extended(
    PacketView packet, PacketTimeZone timeZone = PacketTimeZone::when_settled) noexcept {
    Result<ExtendedPacketInfo> result(std::in_place);
    ExtendedPacketInfo &info = *result;
    info.base.data = packet.data();
    const int32_t status = timeZone == PacketTimeZone::always
                               ? Zorvel_ParseV3_NoCheckTimeZoneCorrect(&info)
                               : Zorvel_ParseV3(&info);
    if (status != ZORVEL_OK) {
        result = Result<ExtendedPacketInfo>::failure(static_cast<Status>(status));
    }
    return result;
}

/* ------------------------------------------------------------------------ */
/* Codec names                                                               */
/* ------------------------------------------------------------------------ */

/** The four-character code of a CodecType value, without the trailing
 *  space of "aac ". CodecG711 is "G711" (a "PCMU" packet gives it too).
 *  Empty for a value that is not one of the codecs of zorvel.h. */
constexpr std::string_view codec_name(CodecType codec) noexcept {
    switch (codec) {
    case CodecJpeg: return "jpeg";
    case CodecH263: return "h263";
    case CodecMp4v: return "mp4v";
    case CodecH264: return "h264";
    case CodecH265: return "h265";
    case CodecDmyv: return "DMYV";
    case Codec7221: return "7221";
    case Codec729a: return "729A";
    case CodecAac: return "aac";
    case CodecGamr: return "GAMR";
    case CodecSamr: return "SAMR";
    case CodecG711: return "G711";
    case CodecPcma: return "PCMA";
    case CodecG726: return "G726";
    case CodecDmya: return "DMYA";
    case CodecMetx: return "metx";
    case CodecMetj: return "metj";
    default: return {};
    }
}

/* ------------------------------------------------------------------------ */
/* TLV walking                                                               */
/* ------------------------------------------------------------------------ */

namespace detail {

template <typename F, typename = void>
struct IsElementVisitor : std::false_type {};
template <typename F>
struct IsElementVisitor<F, std::enable_if_t<std::is_invocable_v<F &, const TlvElement &>>>
    : std::is_same<std::invoke_result_t<F &, const TlvElement &>, bool> {};

}  // namespace detail

/** True for a callable that for_each_element takes: called with a
 *  const TlvElement&, it returns exactly bool. An int result is refused on
 *  purpose: the C callbacks return 0 to go on, the opposite of true. */
template <typename F>
inline constexpr bool is_element_visitor_v = detail::IsElementVisitor<F>::value;

namespace detail {

template <typename F>
struct ElementWalk {
    explicit ElementWalk(F *f) noexcept : visitor(f) {}

    F *visitor;
#if ZORVEL_HPP_EXCEPTIONS
    std::exception_ptr thrown;
#endif

    // noexcept: nothing may unwind through the library, which is built
    // without exceptions.
    static int32_t Visit(void *userData, TlvElement *element) noexcept {
        auto *walk = static_cast<ElementWalk *>(userData);
#if ZORVEL_HPP_EXCEPTIONS
        try {
            return std::invoke(*walk->visitor, *element) ? 0 : 1;
        } catch (...) {
            walk->thrown = std::current_exception();
            return 1;
        }
#else
        return std::invoke(*walk->visitor, *element) ? 0 : 1;
#endif
    }
};

}  // namespace detail

/** Walks the TLV area data[0 .. size-1] with Zorvel_ParseLoop and calls
 *  visitor(element) once per element, in area order, until it returns
 *  false (the walk stops after that element) or the area ends. A malformed
 *  or truncated element ends the walk silently, as in the C call.
 *
 *  The element is the walker's record, valid only during the call; its
 *  value may point into the area (and may be written through) or into the
 *  record itself, so keep neither the reference nor value.
 *
 *  An exception thrown by the visitor does not cross the library: it is
 *  caught in the callback, the walk stops, and it is rethrown from
 *  for_each_element once the library has returned.
 *
 *  Results: Status::ok, also for an empty area (no call); Status::
 *  bad_argument, without a walk, for a null data with a size above 0 or a
 *  size that does not fit the library's 32-bit area length. */
template <typename F>
Status for_each_element(uint8_t *data, size_t size, F &&visitor) {
    static_assert(is_element_visitor_v<std::remove_reference_t<F>>,
                  "the visitor must be callable with const TlvElement& and return bool "
                  "(true to go on, false to stop)");
    if (size == 0) {
        return Status::ok;
    }
    if (data == nullptr || uint64_t{size} > UINT32_MAX) {
        return Status::bad_argument;
    }
    using Walk = detail::ElementWalk<std::remove_reference_t<F>>;
    Walk walk(&visitor);
    Zorvel_ParseLoop(data, static_cast<uint32_t>(size), &Walk::Visit, &walk);
#if ZORVEL_HPP_EXCEPTIONS
    if (walk.thrown) {
        std::rethrow_exception(walk.thrown);
    }
#endif
    return Status::ok;
}

/** The same over a byte range (std::vector, std::array, std::span, ...). */
template <typename Bytes, typename F, typename = std::enable_if_t<is_byte_range_v<Bytes>>>
Status for_each_element(Bytes &&area, F &&visitor) {
    return for_each_element(std::data(area), static_cast<size_t>(std::size(area)),
                            std::forward<F>(visitor));
}

/* ------------------------------------------------------------------------ */
/* Polygon motion                                                            */
/* ------------------------------------------------------------------------ */

/** Owner of an entry block of Zorvel_AllocatePolygonMotion: movable, not
 *  copyable, released with Zorvel_Free exactly once, by the owner that
 *  holds it last. A moved-from or default block is empty and owns nothing.
 *  Iterating gives the decoded entries in packet order. */
class PolygonBlock {
public:
    PolygonBlock() noexcept = default;

    /** Decodes the polygons of the first polygon motion element of a video
     *  packet. The header length 20 + 4*E comes from byte 19 of the packet
     *  and must lie inside it, as Zorvel_Parse demands too.
     *  Results: the block, empty when the packet is not video or has no
     *  polygons (and when the library could not allocate); Status::error
     *  when the packet is too short for its header. */
    static Result<PolygonBlock> from_packet(PacketView packet) noexcept {
        if (packet.size() < 20) {
            return Status::error;
        }
        const size_t headerLength = 20 + size_t{4} * packet.data()[19];
        if (headerLength > packet.size()) {
            return Status::error;
        }
        PolygonMotionEntry *entries = nullptr;
        uint32_t count = 0;
        const int32_t status = Zorvel_AllocatePolygonMotion(
            packet.data(), static_cast<uint32_t>(headerLength), &entries, &count);
        if (status != ZORVEL_OK) {
            return Result<PolygonBlock>::failure(static_cast<Status>(status));
        }
        PolygonBlock block;
        if (count != 0 && entries != nullptr) {
            block.entries_ = entries;
            block.count_ = count;
        }
        return block;
    }

    PolygonBlock(const PolygonBlock &) = delete;
    PolygonBlock &operator=(const PolygonBlock &) = delete;

    PolygonBlock(PolygonBlock &&other) noexcept
        : entries_(std::exchange(other.entries_, nullptr)),
          count_(std::exchange(other.count_, 0)) {}

    PolygonBlock &operator=(PolygonBlock &&other) noexcept {
        if (this != &other) {
            reset();
            entries_ = std::exchange(other.entries_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    ~PolygonBlock() { reset(); }

    /** Releases the block now; the block is empty afterwards. */
    void reset() noexcept {
        if (entries_ != nullptr) {
            Zorvel_Free(entries_);
            entries_ = nullptr;
            count_ = 0;
        }
    }

    const PolygonMotionEntry *begin() const noexcept { return entries_; }
    const PolygonMotionEntry *end() const noexcept { return entries_ + count_; }
    const PolygonMotionEntry *data() const noexcept { return entries_; }
    size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    /** index must be below size(). */
    const PolygonMotionEntry &operator[](size_t index) const noexcept { return entries_[index]; }

private:
    PolygonMotionEntry *entries_ = nullptr;
    size_t count_ = 0;
};

}  // inline namespace ZORVEL_HPP_MODE
}  // namespace zorvel

#undef ZORVEL_HPP_MODE
#undef ZORVEL_HPP_CXX20
#undef ZORVEL_HPP_EXCEPTIONS

#endif /* C++17 or later, 64-bit */
#undef ZORVEL_HPP_STANDARD

#endif /* ZORVEL_HPP */
