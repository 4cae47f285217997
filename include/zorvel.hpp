/*
 * zorvel.hpp - a C++ interface over the C functions of zorvel.h.
 *
 * Header-only, C++17 or later, with or without exceptions enabled, for
 * 64-bit data models (as zorvel.h). It adds no symbol to the library and
 * changes nothing of its C interface; every function below is inline and
 * calls at most one function of zorvel.h. Units built with and without
 * exceptions, or as C++17 and C++20, may be linked into one program: each
 * combination has an inline namespace of its own (see ZORVEL_HPP_MODE).
 * It builds warning-free under -Wall -Wextra -pedantic -Wold-style-cast
 * -Wuseless-cast.
 *
 * What it adds over the C calls:
 *   - A packet is a PacketView, which can only be made from a buffer that
 *     holds the 4 + L bytes its length word L announces, or with
 *     from_prefix() the first min(4 + L, ZORVEL_PACKET_READ_LIMIT) of them,
 *     all the library reads. A short buffer is reported as
 *     Status::short_buffer and the library is never called with it.
 *   - PacketReader splits a byte stream fed in any chunks into packets,
 *     finds its way back to packets after damage and says what it passed
 *     over, in bounded memory (the one class here that calls zorvel.h many
 *     times, and the one that allocates).
 *   - Results are a Result<T>: a value or a Status, never an exception.
 *     Nothing in this header throws; the only exception that can leave one
 *     of its functions is one that the caller's own callable threw (see
 *     for_each_element).
 *   - polygons() decodes a packet's polygons into a range of fixed capacity,
 *     without allocation; PolygonBlock owns an entry block of
 *     Zorvel_AllocatePolygonMotion and releases it exactly once with
 *     Zorvel_Free, for callers who keep blocks.
 *   - audio_frame_sizes() and audio_extra_value() give what an audio
 *     packet's record holds only in part; codec_name(), media_class() and
 *     media_class_name() the library's one spelling of codecs and classes.
 *   - ExtendedPacketInfo keeps the pointer that a PacketInfoV3 holds into
 *     itself (vuExt.motionWindows) valid when the record is copied.
 *
 * Byte buffers are passed as a pointer and a size, or as any contiguous
 * range with data() and size() (std::vector, std::array, std::span, C
 * arrays). Calls that only read (for_each_element, PacketReader::feed,
 * check_packet_start) take const bytes, also as char or std::byte. Packets must be writable uint8_t:
 * the parses write into them (AMR rate bytes, header bytes 11 and 12; see
 * zorvel.h), so a PacketView is made only from writable bytes.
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

/* Only light headers: a unit that includes this one should cost little more
 * to compile than one that includes zorvel.h, <optional> and <string_view>.
 * std::data and std::size come with <string_view>; the TLV walk calls its
 * visitor without std::invoke (<functional> alone costs more than all the
 * rest). */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

/* The stream reader's class at the end of this header needs these. */
#include <cstring>
#include <vector>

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

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#  include <emmintrin.h>
#endif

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

#if ZORVEL_HPP_CXX20
#  define ZORVEL_HPP_CONSTEXPR_DESTRUCTOR constexpr
#else
#  define ZORVEL_HPP_CONSTEXPR_DESTRUCTOR
#endif

/* The storage of a Result: its status and, exactly while the status is
 * Status::ok, its value. Kept here rather than in a std::optional, whose
 * instantiation for every result type of this header cost more compile time
 * than all the rest of it. For a trivially copyable T the result stays
 * trivially copyable; otherwise copies and moves are T's own, and the ones
 * T lacks are deleted by the bases of Result below. A member of Result, not
 * a base: clang 14 fails on the compile-time failure constructor of a class
 * whose base holds data. */
template <typename T, bool = std::is_trivially_copyable_v<T>>
struct ResultStorage {
    constexpr explicit ResultStorage(Status status) noexcept : status_(status), none_() {}
    template <typename... Args>
    explicit ResultStorage(std::in_place_t, Args &&...args) noexcept(
        std::is_nothrow_constructible_v<T, Args...>)
        : value_(std::forward<Args>(args)...) {}

    Status status_ = Status::ok;
    union {
        char none_;
        T value_;
    };
};

template <typename T>
struct ResultStorage<T, false> {
    constexpr explicit ResultStorage(Status status) noexcept : status_(status), none_() {}
    template <typename... Args>
    explicit ResultStorage(std::in_place_t, Args &&...args) noexcept(
        std::is_nothrow_constructible_v<T, Args...>)
        : value_(std::forward<Args>(args)...) {}

    ResultStorage(const ResultStorage &other) noexcept(std::is_nothrow_copy_constructible_v<T>)
        : status_(other.status_), none_() {
        if (status_ == Status::ok) {
            ::new (static_cast<void *>(&value_)) T(other.value_);
        }
    }
    ResultStorage(ResultStorage &&other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : status_(other.status_), none_() {
        if (status_ == Status::ok) {
            ::new (static_cast<void *>(&value_)) T(std::move(other.value_));
        }
    }
    ResultStorage &operator=(const ResultStorage &other) noexcept(
        std::is_nothrow_copy_constructible_v<T> &&std::is_nothrow_copy_assignable_v<T>) {
        if (this != &other) {
            assign(other.status_, other.value_);
        }
        return *this;
    }
    ResultStorage &operator=(ResultStorage &&other) noexcept(
        std::is_nothrow_move_constructible_v<T> &&std::is_nothrow_move_assignable_v<T>) {
        if (this != &other) {
            assign(other.status_, std::move(other.value_));
        }
        return *this;
    }
    ZORVEL_HPP_CONSTEXPR_DESTRUCTOR ~ResultStorage() {
        if (status_ == Status::ok) {
            value_.~T();
        }
    }

    Status status_ = Status::ok;
    union {
        char none_;
        T value_;
    };

private:
    // value is read only when status is Status::ok.
    template <typename Value>
    void assign(Status status, Value &&value) {
        if (status_ == Status::ok && status == Status::ok) {
            value_ = std::forward<Value>(value);
        } else if (status_ == Status::ok) {
            value_.~T();
        } else if (status == Status::ok) {
            ::new (static_cast<void *>(&value_)) T(std::forward<Value>(value));
        }
        status_ = status;
    }
};

#undef ZORVEL_HPP_CONSTEXPR_DESTRUCTOR

/* Each deletes one copy or move of a Result whose T lacks it (as
 * std::optional does); for a T that has it, they add nothing. */
template <bool Allowed>
struct CopyConstructAs {};
template <>
struct CopyConstructAs<false> {
    CopyConstructAs() = default;
    CopyConstructAs(const CopyConstructAs &) = delete;
    CopyConstructAs(CopyConstructAs &&) = default;
    CopyConstructAs &operator=(const CopyConstructAs &) = default;
    CopyConstructAs &operator=(CopyConstructAs &&) = default;
};
template <bool Allowed>
struct MoveConstructAs {};
template <>
struct MoveConstructAs<false> {
    MoveConstructAs() = default;
    MoveConstructAs(const MoveConstructAs &) = default;
    MoveConstructAs(MoveConstructAs &&) = delete;
    MoveConstructAs &operator=(const MoveConstructAs &) = default;
    MoveConstructAs &operator=(MoveConstructAs &&) = default;
};
template <bool Allowed>
struct CopyAssignAs {};
template <>
struct CopyAssignAs<false> {
    CopyAssignAs() = default;
    CopyAssignAs(const CopyAssignAs &) = default;
    CopyAssignAs(CopyAssignAs &&) = default;
    CopyAssignAs &operator=(const CopyAssignAs &) = delete;
    CopyAssignAs &operator=(CopyAssignAs &&) = default;
};
template <bool Allowed>
struct MoveAssignAs {};
template <>
struct MoveAssignAs<false> {
    MoveAssignAs() = default;
    MoveAssignAs(const MoveAssignAs &) = default;
    MoveAssignAs(MoveAssignAs &&) = default;
    MoveAssignAs &operator=(const MoveAssignAs &) = default;
    MoveAssignAs &operator=(MoveAssignAs &&) = delete;
};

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
 *  Result that is already gone.
 *
 *  A Result copies and moves as its T does (trivially for a trivially
 *  copyable T); a moved-from Result keeps its moved-from value. */
template <typename T>
class [[nodiscard]] Result
    : private detail::CopyConstructAs<std::is_copy_constructible_v<T>>,
      private detail::MoveConstructAs<std::is_move_constructible_v<T>>,
      private detail::CopyAssignAs<std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>>,
      private detail::MoveAssignAs<std::is_move_constructible_v<T> && std::is_move_assignable_v<T>> {
public:
    Result(T value) noexcept(std::is_nothrow_move_constructible_v<T>)
        : stored_(std::in_place, std::move(value)) {}
    /** A success whose value is made in place from args. */
    template <typename... Args>
    explicit Result(std::in_place_t, Args &&...args) noexcept(
        std::is_nothrow_constructible_v<T, Args...>)
        : stored_(std::in_place, std::forward<Args>(args)...) {}
#if ZORVEL_HPP_CXX20
    /** A failure; status must be a constant other than Status::ok. */
    consteval Result(Status status) noexcept : stored_(status) {
        if (status == Status::ok) {
            detail::status_ok_is_not_a_failure();
        }
    }
#else
    /** A failure; status must not be Status::ok (that ends the process). */
    Result(Status status) noexcept : stored_(checked_failure(status)) {}
#endif
    /** A failure from a status known only at run time (such as one returned
     *  by a C call); status must not be Status::ok: that ends the process. */
    static Result failure(Status status) noexcept { return Result(Failed{}, status); }

    bool ok() const noexcept { return stored_.status_ == Status::ok; }
    explicit operator bool() const noexcept { return ok(); }
    Status status() const noexcept { return stored_.status_; }

    T &value() & noexcept { return checked(), stored_.value_; }
    const T &value() const & noexcept { return checked(), stored_.value_; }
    T value() && noexcept(std::is_nothrow_move_constructible_v<T>) {
        return checked(), std::move(stored_.value_);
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
        return ok() ? stored_.value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U &&fallback) && {
        return ok() ? std::move(stored_.value_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    struct Failed {};
    Result(Failed, Status status) noexcept : stored_(checked_failure(status)) {}

    static Status checked_failure(Status status) noexcept {
        if (status == Status::ok) {
            std::abort();
        }
        return status;
    }
    void checked() const noexcept {
        if (!ok()) {
            std::abort();
        }
    }

    detail::ResultStorage<T> stored_;
};

namespace detail {

template <typename Bytes, typename = void>
struct IsByteRange : std::false_type {};
template <typename Bytes>
struct IsByteRange<Bytes, std::void_t<decltype(std::data(std::declval<Bytes &>())),
                                      decltype(std::size(std::declval<Bytes &>()))>>
    : std::is_convertible<decltype(std::data(std::declval<Bytes &>())), uint8_t *> {};

}  // namespace detail

/** True for the ranges this header takes as a packet buffer: contiguous,
 *  writable uint8_t with data() and size(). Packets must be writable: the
 *  parse calls write into them (see zorvel.h). */
template <typename Bytes>
inline constexpr bool is_byte_range_v = detail::IsByteRange<std::remove_reference_t<Bytes>>::value;

namespace detail {

// The element types a read-only buffer may have, const or not.
template <typename T>
struct IsByteType
    : std::integral_constant<bool, std::is_same_v<std::remove_const_t<T>, uint8_t> ||
                                       std::is_same_v<std::remove_const_t<T>, char> ||
                                       std::is_same_v<std::remove_const_t<T>, std::byte>> {};

template <typename Bytes, typename = void>
struct IsReadableByteRange : std::false_type {};
template <typename Bytes>
struct IsReadableByteRange<Bytes, std::void_t<decltype(std::data(std::declval<Bytes &>())),
                                              decltype(std::size(std::declval<Bytes &>()))>>
    : std::conjunction<
          std::is_pointer<decltype(std::data(std::declval<Bytes &>()))>,
          IsByteType<std::remove_pointer_t<decltype(std::data(std::declval<Bytes &>()))>>> {};

// char and std::byte may alias any object, uint8_t (unsigned char) too.
inline const uint8_t *as_bytes(const uint8_t *data) noexcept { return data; }
inline const uint8_t *as_bytes(const char *data) noexcept {
    return reinterpret_cast<const uint8_t *>(data);
}
inline const uint8_t *as_bytes(const std::byte *data) noexcept {
    return reinterpret_cast<const uint8_t *>(data);
}

}  // namespace detail

/** True for the ranges that calls which only read take: contiguous uint8_t,
 *  char or std::byte with data() and size(), const or not. */
template <typename Bytes>
inline constexpr bool is_readable_byte_range_v =
    detail::IsReadableByteRange<std::remove_reference_t<Bytes>>::value;

/* ------------------------------------------------------------------------ */
/* Packets                                                                   */
/* ------------------------------------------------------------------------ */

/** The bytes of a packet's payload that a view holds: from the end of its
 *  header (20 + 4*E) to the end of the view. Empty when the header does not
 *  fit the length word. */
struct PayloadBytes {
    uint8_t *data = nullptr;
    size_t size = 0;

    uint8_t *begin() const noexcept { return data; }
    uint8_t *end() const noexcept { return data + size; }
    bool empty() const noexcept { return size == 0; }
};

class PacketReader;

/** A packet whose 4 + L bytes are known to lie in the caller's buffer, or
 *  a prefix of one that holds every byte the library reads of it: the
 *  first min(4 + L, ZORVEL_PACKET_READ_LIMIT). It can only be made by
 *  from() or from_prefix(), which check that; every function here that
 *  takes a packet takes a PacketView, and gives the same results for a
 *  prefix as for the whole packet. It does not own the bytes. */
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
        const uint64_t packetSize = packet_size_of(data);
        if (uint64_t{size} < packetSize) {
            return Status::short_buffer;
        }
        return PacketView(data, static_cast<size_t>(packetSize), packetSize);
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

    /** As from(), but data[0 .. size-1] need only hold the first
     *  min(4 + L, ZORVEL_PACKET_READ_LIMIT) bytes of the packet, all that the
     *  library ever reads of it. The view holds min(size, 4 + L) bytes and
     *  is_prefix() tells whether that is less than the packet.
     *  Results: the view; Status::short_buffer when the buffer holds fewer
     *  bytes than that (or fewer than 4); Status::bad_argument for a null
     *  data. */
    static Result<PacketView> from_prefix(uint8_t *data, size_t size) noexcept {
        if (data == nullptr) {
            return Status::bad_argument;
        }
        if (size < 4) {
            return Status::short_buffer;
        }
        const uint64_t packetSize = packet_size_of(data);
        const uint64_t needed =
            packetSize < ZORVEL_PACKET_READ_LIMIT ? packetSize : ZORVEL_PACKET_READ_LIMIT;
        if (uint64_t{size} < needed) {
            return Status::short_buffer;
        }
        const size_t held =
            uint64_t{size} < packetSize ? size : static_cast<size_t>(packetSize);
        return PacketView(data, held, packetSize);
    }

    template <typename Bytes, typename = std::enable_if_t<is_byte_range_v<Bytes>>>
    static Result<PacketView> from_prefix(Bytes &bytes) noexcept {
        return from_prefix(std::data(bytes), static_cast<size_t>(std::size(bytes)));
    }

    /** The packet's first byte. */
    uint8_t *data() const noexcept { return data_; }
    /** The bytes in the view: 4 + L for a whole packet, fewer for a
     *  prefix. Bytes after the packet in the buffer are never part of it. */
    size_t size() const noexcept { return size_; }
    /** 4 + L, the size of the whole packet, also for a prefix. */
    uint64_t packet_size() const noexcept { return packetSize_; }
    /** True when the view holds fewer bytes than the packet. */
    bool is_prefix() const noexcept { return uint64_t{size_} < packetSize_; }
    /** L, the length word of bytes 0 to 3. */
    uint32_t length_word() const noexcept { return static_cast<uint32_t>(packetSize_ - 4); }
    /** The payload bytes in the view, after the 20 + 4*E header bytes (the
     *  whole payload of a whole packet). Reads byte 19. */
    PayloadBytes payload() const noexcept {
        if (size_ < 20) {
            return {};
        }
        const uint64_t headerLength = 20 + uint64_t{4} * data_[19];
        if (headerLength > packetSize_ || headerLength >= size_) {
            return {data_ + size_, 0};
        }
        return {data_ + headerLength, size_ - static_cast<size_t>(headerLength)};
    }

private:
    friend class PacketReader;

    PacketView(uint8_t *data, size_t size, uint64_t packetSize) noexcept
        : data_(data), size_(size), packetSize_(packetSize) {}

    // In 64 bits, so that a length word near 2^32 cannot wrap around.
    static uint64_t packet_size_of(const uint8_t *data) noexcept {
        const uint32_t lengthWord = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                                    (uint32_t{data[2]} << 8) | uint32_t{data[3]};
        return uint64_t{4} + lengthWord;
    }

    uint8_t *data_;
    size_t size_;
    uint64_t packetSize_;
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

/** Which rule an extended parse reads a packet's time zone by.
 *
 *  | rule        | export                                 | for                       |
 *  |-------------|----------------------------------------|---------------------------|
 *  | now         | Zorvel_ParseV3                         | live streams (default)    |
 *  | packet_date | Zorvel_ParseV3_AtPacketDate            | recordings: exact times   |
 *  | packet      | Zorvel_ParseV3_NoCheckTimeZoneCorrect  | cameras whose zone counts |
 */
enum class ZoneRule {
    now,         /* the host's zone as at the call, a zone the packet has settled */
    packet_date, /* the host zone's rules at the packet's own time; packet not written */
    packet,      /* the packet's zone whenever it carries one, settled or not */
};

/** Which time zone an extended parse takes from a packet that carries one
 *  (header byte 11 bit 4). The 1.1 spelling of ZoneRule::now and
 *  ZoneRule::packet. */
enum class PacketTimeZone {
    when_settled, /* only once byte 12 bit 2 is set: Zorvel_ParseV3 */
    always,       /* whatever byte 12 says: Zorvel_ParseV3_NoCheckTimeZoneCorrect */
};

/** Decodes a packet into a full extended record (structSize 264), settles
 *  its time zone and walks its TLV area, by the export that `rule` names.
 *  Under ZoneRule::now and ZoneRule::packet header bytes 11 and 12 of the
 *  packet receive the settled time zone, as zorvel.h describes; under
 *  ZoneRule::packet_date the packet is not written to (but for what
 *  Zorvel_Parse writes).
 *  record.base.data and record.tlvData point into the packet.
 *  Results: the record; Status::error for a malformed packet or a video
 *  packet whose announced TLV area is empty. */
inline Result<ExtendedPacketInfo> parse_extended(PacketView packet,
                                                 ZoneRule rule = ZoneRule::now) noexcept {
    Result<ExtendedPacketInfo> result(std::in_place);
    ExtendedPacketInfo &info = *result;
    info.base.data = packet.data();
    int32_t status;
    switch (rule) {
    case ZoneRule::packet_date:
        status = Zorvel_ParseV3_AtPacketDate(&info);
        break;
    case ZoneRule::packet:
        status = Zorvel_ParseV3_NoCheckTimeZoneCorrect(&info);
        break;
    case ZoneRule::now:
    default:
        status = Zorvel_ParseV3(&info);
        break;
    }
    if (status != ZORVEL_OK) {
        result = Result<ExtendedPacketInfo>::failure(static_cast<Status>(status));
    }
    return result;
}

/** parse_extended by the 1.1 spelling of the rule. */
inline Result<ExtendedPacketInfo> parse_extended(PacketView packet, PacketTimeZone timeZone) noexcept {
    return parse_extended(packet, timeZone == PacketTimeZone::always ? ZoneRule::packet : ZoneRule::now);
}

/* ------------------------------------------------------------------------ */
/* Packet starts                                                             */
/* ------------------------------------------------------------------------ */

/** The answers of Zorvel_CheckPacketStart. */
enum class PacketStart : int32_t {
    none = ZORVEL_START_NONE,                   /* no packet starts here */
    packet = ZORVEL_START_PACKET,               /* a known codec; size = 4 + L */
    unknown_codec = ZORVEL_START_UNKNOWN_CODEC, /* plausible framing; size = 4 + L */
    need_more = ZORVEL_START_NEED_MORE,         /* size more bytes are needed */
};

struct PacketStartCheck {
    PacketStart start;
    /** packet and unknown_codec: 4 + L; need_more: how many bytes more;
     *  none: 0. */
    uint64_t size;
};

/** Whether a packet of at most maxPacketSize bytes starts at bytes
 *  (Zorvel_CheckPacketStart): reads bytes[0 .. min(available, 20) - 1]
 *  only, so the bytes may be const, and char or std::byte.
 *  Results: the answer; Status::bad_argument for a null bytes with
 *  available above 0. */
inline Result<PacketStartCheck> check_packet_start(const uint8_t *bytes, size_t available,
                                                   uint64_t maxPacketSize) noexcept {
    uint64_t size = 0;
    const int32_t start = Zorvel_CheckPacketStart(bytes, available, maxPacketSize, &size);
    if (start < 0) {
        return Result<PacketStartCheck>::failure(static_cast<Status>(start));
    }
    return PacketStartCheck{static_cast<PacketStart>(start), start == ZORVEL_START_NONE ? 0 : size};
}
inline Result<PacketStartCheck> check_packet_start(const char *bytes, size_t available,
                                                   uint64_t maxPacketSize) noexcept {
    return check_packet_start(detail::as_bytes(bytes), available, maxPacketSize);
}
inline Result<PacketStartCheck> check_packet_start(const std::byte *bytes, size_t available,
                                                   uint64_t maxPacketSize) noexcept {
    return check_packet_start(detail::as_bytes(bytes), available, maxPacketSize);
}
/** The same over a byte range of uint8_t, char or std::byte. */
template <typename Bytes, typename = std::enable_if_t<is_readable_byte_range_v<Bytes>>>
Result<PacketStartCheck> check_packet_start(const Bytes &bytes, uint64_t maxPacketSize) noexcept {
    return check_packet_start(detail::as_bytes(std::data(bytes)),
                              static_cast<size_t>(std::size(bytes)), maxPacketSize);
}

/* ------------------------------------------------------------------------ */
/* Codec names and media classes                                             */
/* ------------------------------------------------------------------------ */

/** The four-character code of a CodecType value as it stands in the packet,
 *  from Zorvel_CodecName: "aac " keeps its space; CodecG711 is "G711" (a
 *  "PCMU" packet gives it too). Empty for a value that is no codec. The text
 *  is the library's and lives as long as the program. */
inline std::string_view codec_name(uint32_t codecType) noexcept {
    const char *name = Zorvel_CodecName(codecType);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

/** What a codec carries: the ZORVEL_MEDIA_* values of zorvel.h. */
enum class MediaClass : uint32_t {
    unknown = ZORVEL_MEDIA_UNKNOWN, /* no codec of the table */
    video = ZORVEL_MEDIA_VIDEO,
    audio = ZORVEL_MEDIA_AUDIO,
    metadata = ZORVEL_MEDIA_METADATA,
};

/** The media class of a CodecType value (Zorvel_MediaClass). */
inline MediaClass media_class(uint32_t codecType) noexcept {
    return static_cast<MediaClass>(Zorvel_MediaClass(codecType));
}

/** "video", "audio" or "metadata" (Zorvel_MediaClassName); empty for
 *  MediaClass::unknown. */
inline std::string_view media_class_name(MediaClass mediaClass) noexcept {
    const char *name = Zorvel_MediaClassName(static_cast<uint32_t>(mediaClass));
    return name != nullptr ? std::string_view(name) : std::string_view();
}

/* ------------------------------------------------------------------------ */
/* Audio                                                                     */
/* ------------------------------------------------------------------------ */

namespace detail {

/** The first size() of Capacity entries, held in place (no allocation),
 *  with size(), begin(), end() and operator[]; what the library fills. */
template <typename T, size_t Capacity>
class FixedRange {
public:
    static constexpr size_t capacity = Capacity;

    size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    const T *data() const noexcept { return items_; }
    const T *begin() const noexcept { return items_; }
    const T *end() const noexcept { return items_ + count_; }
    /** index must be below size(). */
    const T &operator[](size_t index) const noexcept { return items_[index]; }

protected:
    // Leaves the entries uninitialised: only the first size() are ever read.
    FixedRange() noexcept {}

    size_t count_ = 0;
    T items_[Capacity];
};

}  // namespace detail

/** The frame sizes of one audio packet, in frame order; capacity is the
 *  most frames a packet can announce (byte 21). */
class AudioFrameSizes : public detail::FixedRange<uint32_t, 255> {
public:
    AudioFrameSizes() noexcept {}

private:
    friend Result<AudioFrameSizes> audio_frame_sizes(const PacketInfo &info) noexcept;
};

/** Lists the frame sizes of an audio packet (Zorvel_GetEveryAudioInfo),
 *  from a record that parse() or parse_extended() filled; the packet it
 *  points at must still be alive. size() is the frame count N (0 for a
 *  packet of no frames). Sizes whose bytes lie past the packet are 0, as
 *  the C call gives them.
 *  Results: the sizes; Status::error for a record that is not audio;
 *  Status::bad_argument for a record without data. */
inline Result<AudioFrameSizes> audio_frame_sizes(const PacketInfo &info) noexcept {
    if (info.data == nullptr) {
        return Status::bad_argument;
    }
    if (media_class(info.codecType) != MediaClass::audio) {
        return Status::error;
    }
    Result<AudioFrameSizes> result(std::in_place);
    Zorvel_GetEveryAudioInfo(info.data, result->items_);
    // frameCount is byte 21 for audio; the bound only guards a record that
    // was not filled by a parse.
    result->count_ = info.frameCount < AudioFrameSizes::capacity ? info.frameCount
                                                                 : AudioFrameSizes::capacity;
    return result;
}

/** The same from an extended record. */
inline Result<AudioFrameSizes> audio_frame_sizes(const PacketInfoV3 &info) noexcept {
    return audio_frame_sizes(info.base);
}

/** The extra value of an audio packet, present when the packet carries one
 *  (header byte 20 bit 5; the record alone cannot tell, its storage is
 *  shared with the motion windows): ZorvelReadAudioExt of a record that
 *  parse() or parse_extended() filled from a packet that is still alive.
 *  Empty for a packet without the value, a record that is not audio, or
 *  one without data. */
inline std::optional<AudioExtInfo> audio_extra_value(const PacketInfo &info) noexcept {
    // Byte 20 lies inside every packet that parsed as audio.
    if (info.data == nullptr || media_class(info.codecType) != MediaClass::audio ||
        (info.data[20] & 0x20) == 0) {
        return std::nullopt;
    }
    return ZorvelReadAudioExt(&info);
}

/** The same from an extended record. */
inline std::optional<AudioExtInfo> audio_extra_value(const PacketInfoV3 &info) noexcept {
    return audio_extra_value(info.base);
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
        // A plain call: a pointer to a member of TlvElement is never a
        // visitor (the record has no member that gives a bool), so
        // std::invoke would add nothing here.
#if ZORVEL_HPP_EXCEPTIONS
        try {
            return (*walk->visitor)(*element) ? 0 : 1;
        } catch (...) {
            walk->thrown = std::current_exception();
            return 1;
        }
#else
        return (*walk->visitor)(*element) ? 0 : 1;
#endif
    }
};

}  // namespace detail

/** Walks the TLV area data[0 .. size-1] with Zorvel_ParseLoop and calls
 *  visitor(element) once per element, in area order, until it returns
 *  false (the walk stops after that element) or the area ends. A malformed
 *  or truncated element ends the walk silently, as in the C call.
 *
 *  The walk only reads the area, so it may be const (and of uint8_t, char or
 *  std::byte). The element is the walker's record, valid only during the
 *  call; its value may point into the area or into the record itself, so
 *  keep neither the reference nor value. Writing through value is the
 *  visitor's own business and needs an area that is not const.
 *
 *  An exception thrown by the visitor does not cross the library: it is
 *  caught in the callback, the walk stops, and it is rethrown from
 *  for_each_element once the library has returned.
 *
 *  Results: Status::ok, also for an empty area (no call); Status::
 *  bad_argument, without a walk, for a null data with a size above 0 or a
 *  size that does not fit the library's 32-bit area length. */
template <typename F>
Status for_each_element(const uint8_t *data, size_t size, F &&visitor) {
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
    // The walker itself never writes into the area.
    Zorvel_ParseLoop(const_cast<uint8_t *>(data), static_cast<uint32_t>(size), &Walk::Visit, &walk);
#if ZORVEL_HPP_EXCEPTIONS
    if (walk.thrown) {
        std::rethrow_exception(walk.thrown);
    }
#endif
    return Status::ok;
}

/** A null area: Status::ok when size is 0, else Status::bad_argument. */
template <typename F>
Status for_each_element(std::nullptr_t, size_t size, F &&visitor) {
    return for_each_element(static_cast<const uint8_t *>(nullptr), size, std::forward<F>(visitor));
}

/** The same over char or std::byte bytes. */
template <typename F>
Status for_each_element(const char *data, size_t size, F &&visitor) {
    return for_each_element(detail::as_bytes(data), size, std::forward<F>(visitor));
}
template <typename F>
Status for_each_element(const std::byte *data, size_t size, F &&visitor) {
    return for_each_element(detail::as_bytes(data), size, std::forward<F>(visitor));
}

/** The same over a byte range (std::vector, std::array, std::span,
 *  std::string_view, C arrays, ...) of uint8_t, char or std::byte. */
template <typename Bytes, typename F,
          typename = std::enable_if_t<is_readable_byte_range_v<Bytes>>>
Status for_each_element(Bytes &&area, F &&visitor) {
    return for_each_element(detail::as_bytes(std::data(area)), static_cast<size_t>(std::size(area)),
                            std::forward<F>(visitor));
}

/* ------------------------------------------------------------------------ */
/* Polygon motion                                                            */
/* ------------------------------------------------------------------------ */

/** The polygons of one packet, in packet order; capacity is the most
 *  polygons an element can hold (its count byte). */
class PolygonEntries : public detail::FixedRange<PolygonMotionEntry, 255> {
public:
    PolygonEntries() noexcept {}

private:
    friend Result<PolygonEntries> polygons(const PacketInfoV3 &info) noexcept;
};

/** Decodes the polygons of the first polygon motion element of a video
 *  packet straight into a PolygonEntries (Zorvel_ParsePolygonMotionEx): no
 *  allocation, no system call. Reads base.data and base.headerLength of a
 *  record that parse_extended() (or parse()) filled, and the packet's bytes
 *  up to headerLength; the record itself is not written (its polygons and
 *  polygonCount stay as they are).
 *  Results: the entries, none for a packet that is not video or has no
 *  polygons; Status::bad_argument for a record without data or with
 *  headerLength 0. */
inline Result<PolygonEntries> polygons(const PacketInfoV3 &info) noexcept {
    // A record of its own: the call writes polygons and polygonCount.
    PacketInfoV3 record{};
    record.base.data = info.base.data;
    record.base.headerLength = info.base.headerLength;
    record.structSize = ZORVEL_PACKETINFOV3_SIZE;
    // One result object on every path, filled where it is returned: the
    // 8 KiB of entries are never copied.
    Result<PolygonEntries> result(std::in_place);
    const int32_t status = Zorvel_ParsePolygonMotionEx(&record, result->items_);
    if (status != ZORVEL_OK) {
        result = Result<PolygonEntries>::failure(static_cast<Status>(status));
    } else {
        result->count_ = record.polygonCount;
    }
    return result;
}

/** The same from a packet, without parsing it (nothing is written into
 *  it). The header length 20 + 4*E comes from byte 19 and must lie inside
 *  the packet, as Zorvel_Parse demands too.
 *  Results: as above; Status::error when the packet is too short for its
 *  header. */
inline Result<PolygonEntries> polygons(PacketView packet) noexcept {
    if (packet.size() < 20) {
        return Status::error;
    }
    const size_t headerLength = 20 + size_t{4} * packet.data()[19];
    if (headerLength > packet.size()) {
        return Status::error;
    }
    PacketInfoV3 record{};
    record.base.data = packet.data();
    record.base.headerLength = static_cast<uint32_t>(headerLength);
    return polygons(record);
}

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

/* ------------------------------------------------------------------------ */
/* Reading a stream                                                          */
/* ------------------------------------------------------------------------ */

/** Options of a PacketReader. */
struct ReaderOptions {
    /** The largest packet (4 + L bytes) the reader buffers whole. A larger
     *  one is handed out as a prefix of its first ZORVEL_PACKET_READ_LIMIT
     *  bytes and the rest is passed over. A value below
     *  ZORVEL_PACKET_READ_LIMIT counts as ZORVEL_PACKET_READ_LIMIT. */
    uint64_t max_packet_size = uint64_t{64} << 20;
    /** Search every packet handed out for a confirmed start inside it (see
     *  PacketReader). Off, a length word damaged into one that leads exactly
     *  to a later packet's start takes the packets between with it, and the
     *  reader costs about a copy of the bytes instead of about one and a
     *  half to two copies for packets of a few hundred bytes. */
    bool search_inside_packets = true;
};

/** One event of a PacketReader. */
struct StreamEvent {
    enum class Kind {
        packet,    /* a packet: packet, offset, size = 4 + L */
        skipped,   /* bytes where no packet starts: offset, size */
        truncated, /* the stream ended inside a packet: offset, size (bytes
                      present), missing */
    };

    Kind kind;
    /** packet events: the packet's bytes in the reader's buffer, writable,
     *  valid until the next call of the reader. A prefix (is_prefix()) for
     *  a packet above max_packet_size. Empty for the other kinds. */
    PacketView packet;
    /** Where the event's bytes start in the stream (the first byte fed is
     *  offset 0). */
    uint64_t offset;
    /** packet: 4 + L, the bytes the packet claims in the stream (also for a
     *  prefix); skipped: the bytes passed over; truncated: the bytes of the
     *  packet that arrived. */
    uint64_t size;
    /** truncated: the bytes the packet still lacked (when not even its
     *  length word arrived: those its 20-byte header lacked, a lower
     *  bound); 0 for the other kinds. */
    uint64_t missing;

    /** A packet event that holds only the first ZORVEL_PACKET_READ_LIMIT
     *  bytes of a packet above max_packet_size. */
    bool is_prefix() const noexcept { return kind == Kind::packet && packet.is_prefix(); }
};

/** Splits a byte stream (a connection, a recording) into packets, finds its
 *  way back to packets after damage, and says what it passed over.
 *
 *      zorvel::PacketReader reader;
 *      reader.feed(bytes, count);          // any chunk size, 1 byte up
 *      while (auto event = reader.next()) { ... }
 *      reader.finish();                    // end of input
 *      while (auto event = reader.next()) { ... }
 *
 *  The events of a stream are the same whatever the chunks it is fed in,
 *  and come in the order of their offsets. Every byte of the stream lies in
 *  a packet's claim (offset to offset + size), a skipped range or a
 *  truncated end; skipped ranges are exactly the bytes no other event
 *  covers. Two packets overlap only when the first was damaged: its length
 *  word claimed bytes that turned out to hold the next packet.
 *
 *  How a packet start is accepted. A plausible header: L >= 16,
 *  16 + 4*E <= L, and the codec code of bytes 4 to 7 is known (a "known"
 *  start) or not (an "unknown-codec" start).
 *   - In step, that is at the start of the stream and right after a packet
 *     handed out: a known start is taken at once, and handed out as soon as
 *     its last byte has arrived. An unknown-codec start is taken only when
 *     its code is four printable ASCII characters and a known start follows
 *     where it ends (or the input ends exactly there), so a packet the
 *     decoder refuses still comes out when its framing is sound; a run of
 *     several such packets is passed over.
 *   - Out of step, after bytes where no packet starts: only a known start,
 *     and only once the header where it ends is plausible (a known start,
 *     or an unknown-codec one within max_packet_size) or the input ends
 *     exactly there. A packet found this way is handed out when the
 *     successor's header has arrived (its first 20 bytes, or fewer that
 *     rule it out), one packet later than in step. A known start whose
 *     successor is implausible is held back: when no confirmed start lies
 *     within its bytes it is handed out all the same (an undamaged packet
 *     followed by a damaged one), otherwise the confirmed start wins and
 *     the held one is passed over. An unconfirmed start within the held
 *     one's bytes is decided the same way after it.
 *   - Every packet handed out is searched for a confirmed known start
 *     (below 16 MiB) before the reader steps to its end: a length word
 *     damaged into another plausible one that leads exactly to a later
 *     packet's start would otherwise claim the packets between. The first
 *     start found ends the claim (a known start before it that nothing
 *     confirmed is decided as out of step). This search reads each
 *     packet's bytes once more (ReaderOptions::search_inside_packets).
 *   - When the header where the next packet should start is implausible,
 *     the search starts again at the byte after the previous packet's
 *     start: a packet that lost bytes does not take the next one with it.
 *     The previous packet's bytes stay buffered until its successor is
 *     taken for that reason.
 *   - A packet above max_packet_size, taken in step: a prefix packet event
 *     of its first ZORVEL_PACKET_READ_LIMIT bytes, then its other bytes are
 *     passed over unbuffered, but searched for confirmed known starts as
 *     out of step; the first one found ends the pass and the reader is in
 *     step from there (a known start before it that nothing confirmed is
 *     decided as out of step). Out of step such a packet cannot be
 *     confirmed without buffering it and is passed over.
 *   - At the end of input, a packet in step that lacks bytes is a truncated
 *     event and its bytes are searched as out of step; bytes left that
 *     start no packet are skipped.
 *
 *  Memory: the reader holds at most max_packet_size + 20 bytes it may
 *  still hand out or look into, plus what the last feed() gave it and a
 *  few kilobytes (buffered_size() tells). It keeps nothing of a pass over
 *  an oversized packet or over garbage but the bytes under examination.
 *
 *  Writing into a handed-out packet is allowed (the library's parses do);
 *  the reader puts back the bytes the library writes (header bytes 11 and
 *  12, the AMR rate bytes) before it looks into the packet again.
 *
 *  Not thread-safe: one reader belongs to one thread at a time. Nothing
 *  throws but memory exhaustion in feed() (std::bad_alloc, or the end of
 *  the process without exceptions). */
class PacketReader {
public:
    PacketReader() noexcept : PacketReader(ReaderOptions{}) {}
    explicit PacketReader(ReaderOptions options) noexcept
        : max_(options.max_packet_size < ZORVEL_PACKET_READ_LIMIT ? ZORVEL_PACKET_READ_LIMIT
                                                                 : options.max_packet_size),
          searchInside_(options.search_inside_packets) {}

    /** Appends bytes[0 .. count-1] to the stream; the bytes are copied.
     *  Ignored after finish(), and for count 0. A null bytes with count
     *  above 0 is a programming error (the process ends). */
    void feed(const uint8_t *bytes, size_t count) {
        if (finished_ || count == 0) {
            return;
        }
        if (bytes == nullptr) {
            std::abort();
        }
        compact(count);
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    /** The same for char or std::byte bytes, and for a byte range of any of
     *  the three (a std::string_view, a std::vector<std::byte>, ...). */
    void feed(const char *bytes, size_t count) { feed(detail::as_bytes(bytes), count); }
    void feed(const std::byte *bytes, size_t count) { feed(detail::as_bytes(bytes), count); }
    template <typename Bytes, typename = std::enable_if_t<is_readable_byte_range_v<Bytes>>>
    void feed(const Bytes &bytes) {
        feed(detail::as_bytes(std::data(bytes)), static_cast<size_t>(std::size(bytes)));
    }

    /** The end of the input: next() then hands out what is left. */
    void finish() noexcept { finished_ = true; }

    /** The next event, or none until more bytes are fed (or, after
     *  finish(), none ever again). A packet event's view points into the
     *  reader's buffer and is valid until the next call of the reader. */
    std::optional<StreamEvent> next() noexcept {
        for (;;) {
            if (queued_ != 0) {
                return pop();
            }
            if (!step()) {
                return std::nullopt;
            }
        }
    }

    /** The bytes the reader holds now. */
    size_t buffered_size() const noexcept { return buffer_.size(); }
    /** The offset in the stream of the byte after the last one fed. */
    uint64_t stream_size() const noexcept { return base_ + buffer_.size(); }

private:
    enum class Mode { in_step, inside, out_of_step, passing_over, done };

    // A packet start as the header check sees it.
    struct Start {
        int32_t kind;  // ZORVEL_START_*
        uint64_t size; // 4 + L, or the bytes needed for NEED_MORE
    };

    // A queued event, in stream offsets: the buffer may move before it is
    // handed out.
    struct Queued {
        StreamEvent::Kind kind;
        uint64_t offset, size, held, missing;
    };

    uint64_t end() const noexcept { return base_ + buffer_.size(); }
    uint8_t *at(uint64_t offset) noexcept { return buffer_.data() + (offset - base_); }

    // The header check with no upper bound on the size: the reader tells
    // oversized packets from implausible ones itself.
    Start check(uint64_t offset) noexcept {
        uint64_t size = 0;
        // Within the buffer, so it fits a size_t (uint64_t is size_t here).
        const int32_t kind = Zorvel_CheckPacketStart(at(offset), end() - offset,
                                                     UINT64_MAX, &size);
        return {kind, size};
    }

    // A codec code the table does not know is still four characters: the
    // bytes of a header read from the wrong place mostly are not.
    static bool printable_code(const uint8_t *header) noexcept {
        for (int i = 4; i < 8; ++i) {
            if (header[i] < 0x20 || header[i] > 0x7E) {
                return false;
            }
        }
        return true;
    }

    // The first characters of the known codec codes: searching garbage
    // asks the full check only at the few bytes that pass this.
    static bool may_start_codec(uint8_t first) noexcept {
        switch (first) {
        case 'j': case 'h': case 'm': case 'D': case '7': case 'a':
        case 'G': case 'S': case 'P':
            return true;
        default:
            return false;
        }
    }

    enum class Verdict { yes, no, wait };

    // Whether the header at offset confirms the packet that ends there: a
    // known start (of any size), or with knownOnly false also an
    // unknown-codec start within max_packet_size.
    Verdict successor(uint64_t offset, bool knownOnly = false) noexcept {
        if (offset > end()) {
            return finished_ ? Verdict::no : Verdict::wait;
        }
        if (offset == end()) {
            return finished_ ? Verdict::yes : Verdict::wait;
        }
        const Start start = check(offset);
        if (start.kind == ZORVEL_START_NEED_MORE) {
            // A tail too short to tell: the truncated or skipped end that
            // follows tells the rest.
            return finished_ ? Verdict::yes : Verdict::wait;
        }
        if (start.kind == ZORVEL_START_PACKET) {
            return Verdict::yes;
        }
        return start.kind == ZORVEL_START_UNKNOWN_CODEC && !knownOnly && start.size <= max_
                   ? Verdict::yes
                   : Verdict::no;
    }

    void queue(StreamEvent::Kind kind, uint64_t offset, uint64_t size, uint64_t held,
               uint64_t missing) noexcept {
        queue_[queued_++] = {kind, offset, size, held, missing};
    }

    // A packet handed out at offset, with the skipped range before it when
    // no event covers those bytes yet.
    void emit_packet(uint64_t offset, uint64_t size, uint64_t held) noexcept {
        skip_to(offset);
        queue(StreamEvent::Kind::packet, offset, size, held, 0);
        covered_ = offset + size > covered_ ? offset + size : covered_;
        save_written_bytes(offset, held);
    }

    void skip_to(uint64_t offset) noexcept {
        if (offset > covered_) {
            queue(StreamEvent::Kind::skipped, covered_, offset - covered_, 0, 0);
            covered_ = offset;
        }
    }

    StreamEvent pop() noexcept {
        const Queued q = queue_[0];
        for (size_t i = 1; i < queued_; ++i) {
            queue_[i - 1] = queue_[i];
        }
        --queued_;
        if (q.kind == StreamEvent::Kind::packet) {
            return {q.kind, PacketView(at(q.offset), static_cast<size_t>(q.held), q.size),
                    q.offset, q.size, 0};
        }
        return {q.kind, PacketView(nullptr, 0, 0), q.offset, q.size, q.missing};
    }

    // The library's parses write header bytes 11 and 12 and, in AMR audio
    // with a rate block, three rate bytes. They are kept here and put back
    // before the packet's bytes are searched again.
    void save_written_bytes(uint64_t offset, uint64_t held) noexcept {
        const uint8_t *p = at(offset);
        saved_.offset = offset;
        saved_.count = 0;
        auto keep = [&](uint64_t index) {
            if (index < held) {
                saved_.index[saved_.count] = static_cast<uint16_t>(index);
                saved_.value[saved_.count] = p[index];
                ++saved_.count;
            }
        };
        keep(11);
        keep(12);
        if (held >= 24 && (p[20] & 0x40) != 0 && p[5] == 'A' && p[6] == 'M' && p[7] == 'R' &&
            (p[4] == 'S' || p[4] == 'G')) {
            const uint64_t frames = p[21];
            const uint64_t rate = (p[20] & 0x80) == 0 && frames >= 2 ? 22 + 2 * frames : 24;
            for (uint64_t i = 0; i < 3; ++i) {
                keep(rate + i);
            }
        }
    }

    void restore_written_bytes(uint64_t offset) noexcept {
        if (saved_.count != 0 && saved_.offset == offset && offset >= base_) {
            uint8_t *p = at(offset);
            for (size_t i = 0; i < saved_.count; ++i) {
                p[saved_.index[i]] = saved_.value[i];
            }
        }
        saved_.count = 0;
    }

    // Out of step from offset on.
    void search_from(uint64_t offset) noexcept {
        mode_ = Mode::out_of_step;
        scan_ = offset;
        held_ = false;
        nextHeld_ = false;
    }

    // One move of the state machine. False when it needs more input (or is
    // done); it may queue events.
    bool step() noexcept {
        // Out of step the reader looks into bytes it has handed out.
        if (saved_.count != 0 && mode_ != Mode::in_step) {
            restore_written_bytes(saved_.offset);
        }
        switch (mode_) {
        case Mode::in_step: return step_in_step();
        case Mode::inside: return step_inside();
        case Mode::out_of_step: return step_out_of_step();
        case Mode::passing_over: return step_passing_over();
        case Mode::done: return false;
        }
        return false;
    }

    // Lost step at pos_: search again from just after the previous packet's
    // start, whose bytes are still here, or from pos_.
    bool lose_step() noexcept {
        if (hasPrevious_) {
            hasPrevious_ = false;
            restore_written_bytes(previous_);
            search_from(previous_ + 1);
        } else {
            search_from(pos_);
        }
        return true;
    }

    bool step_in_step() noexcept {
        if (pos_ == end()) {
            if (finished_) {
                mode_ = Mode::done;
            }
            return false;
        }
        const Start start = check(pos_);
        if (start.kind == ZORVEL_START_NEED_MORE) {
            if (!finished_) {
                return false;
            }
            // A header cut short by the end of input.
            const uint64_t present = end() - pos_;
            const uint64_t missing =
                present >= 4 ? PacketView::packet_size_of(at(pos_)) - present : 20 - present;
            skip_to(pos_);
            queue(StreamEvent::Kind::truncated, pos_, present, 0, missing);
            covered_ = end();
            hasPrevious_ = false;
            mode_ = Mode::done;
            return true;
        }
        if (start.kind == ZORVEL_START_NONE) {
            return lose_step();
        }
        const uint64_t size = start.size;
        if (start.kind == ZORVEL_START_UNKNOWN_CODEC) {
            // Keeping the previous packet too would pass the memory bound.
            if (!printable_code(at(pos_)) || size > max_ ||
                (hasPrevious_ && pos_ + size + 20 - previous_ > max_ + 20)) {
                return lose_step();
            }
            const Verdict verdict = successor(pos_ + size, true);
            if (verdict == Verdict::wait) {
                return false;
            }
            if (verdict == Verdict::no) {
                return lose_step();
            }
            take(pos_, size);
            return true;
        }
        // A known start: taken; the previous packet is confirmed.
        hasPrevious_ = false;
        if (size > max_) {
            if (end() - pos_ < ZORVEL_PACKET_READ_LIMIT) {
                return finished_ ? truncate(pos_, size) : false;
            }
            emit_packet(pos_, size, ZORVEL_PACKET_READ_LIMIT);
            passEnd_ = pos_ + size;
            passSize_ = size;
            insideUnconfirmed_ = false;
            mode_ = Mode::passing_over;
            scan_ = pos_ + 1;
            return true;
        }
        if (end() - pos_ < size) {
            return finished_ ? truncate(pos_, size) : false;
        }
        take(pos_, size);
        return true;
    }

    void take(uint64_t offset, uint64_t size) noexcept {
        emit_packet(offset, size, size);
        hasPrevious_ = true;
        previous_ = offset;
        pos_ = offset + size;
        // Its bytes are searched before the reader steps to its end; no other
        // packet starts within its own 20-byte header.
        mode_ = Mode::inside;
        scan_ = offset + 20;
        insideEnd_ = searchInside_ && size >= 40 ? offset + size - 19 : scan_;
        insideUnconfirmed_ = false;
    }

    // The first position in [from, to) that may start a packet found by the
    // search inside one: a zero byte (the length word's top byte) with a
    // known codec's first character four bytes on; or to. The 19 bytes after
    // each position are in the buffer. Where SSE2 is there, 16 positions are
    // tested at a time for a zero byte, and only a block with one also for
    // the character, so that random payload (a zero byte every 256) and the
    // zero bytes of the block after a header rarely leave the vector loop.
    uint64_t next_candidate(uint64_t from, uint64_t to) noexcept {
        const uint8_t *const base = at(from);
        uint64_t offset = from;
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
        const __m128i zeros = _mm_setzero_si128();
        for (; offset + 16 <= to; offset += 16) {
            const uint8_t *p = base + (offset - from);
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i zero = _mm_cmpeq_epi8(bytes, zeros);
            if (_mm_movemask_epi8(zero) == 0) {
                continue;
            }
            const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4));
            __m128i first = _mm_cmpeq_epi8(codes, _mm_set1_epi8('j'));
            for (const char c : {'h', 'm', 'D', '7', 'a', 'G', 'S', 'P'}) {
                first = _mm_or_si128(first, _mm_cmpeq_epi8(codes, _mm_set1_epi8(c)));
            }
            const unsigned mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(zero, first)));
            if (mask != 0) {
                return offset + static_cast<unsigned>(__builtin_ctz(mask));
            }
        }
#else
        if (to - from >= 256) {
            while (offset < to) {
                const uint64_t length = to - offset;  // within the buffer
                const void *zero = std::memchr(base + (offset - from), 0, static_cast<size_t>(length));
                if (zero == nullptr) {
                    return to;
                }
                offset = from + static_cast<uint64_t>(static_cast<const uint8_t *>(zero) - base);
                if (may_start_codec(base[offset - from + 4])) {
                    return offset;
                }
                ++offset;
            }
            return to;
        }
#endif
        for (; offset < to; ++offset) {
            const uint8_t *p = base + (offset - from);
            if (*p == 0 && may_start_codec(p[4])) {
                return offset;
            }
        }
        return to;
    }

    // Inside the packet just handed out: a length word damaged into another
    // plausible one can lead exactly to a later packet's start and claim the
    // packets between. A confirmed known start inside the claim ends it. Only
    // zero bytes are looked at (length words below 16 MiB begin with one),
    // which keeps the search to a memchr over most payloads.
    bool step_inside() noexcept {
        while (scan_ < insideEnd_) {
            scan_ = next_candidate(scan_, insideEnd_);
            if (scan_ == insideEnd_) {
                break;
            }
            const Start start = check(scan_);
            // A candidate whose confirmation would pass the memory bound is
            // left to the search after damage.
            if (start.kind != ZORVEL_START_PACKET || start.size > max_ ||
                scan_ + start.size - previous_ > max_) {
                ++scan_;
                continue;
            }
            const Verdict verdict = successor(scan_ + start.size, true);
            if (verdict == Verdict::wait) {
                return false;
            }
            if (verdict == Verdict::yes) {
                hasPrevious_ = false;
                if (insideUnconfirmed_) {
                    // A known start before it that nothing confirmed (an
                    // undamaged packet before damage): the search after
                    // damage decides between the two.
                    search_from(insideUnconfirmedStart_);
                } else {
                    pos_ = scan_;
                    mode_ = Mode::in_step;
                }
                return true;
            }
            if (!insideUnconfirmed_) {
                insideUnconfirmed_ = true;
                insideUnconfirmedStart_ = scan_;
            }
            ++scan_;
        }
        mode_ = Mode::in_step;
        return true;
    }

    // The end of input inside a packet taken at offset: a truncated event,
    // then its bytes are searched for packets.
    bool truncate(uint64_t offset, uint64_t size) noexcept {
        const uint64_t present = end() - offset;
        skip_to(offset);
        queue(StreamEvent::Kind::truncated, offset, present, 0, size - present);
        covered_ = end();
        hasPrevious_ = false;
        search_from(offset + 1);
        return true;
    }

    uint64_t available_at(uint64_t offset) const noexcept {
        return offset < end() ? end() - offset : 0;
    }

    bool step_out_of_step() noexcept {
        for (;;) {
            if (held_ && scan_ >= heldStart_ + heldSize_) {
                // No confirmed start within the held one's bytes.
                held_ = false;
                take(heldStart_, heldSize_);
                // Its successor is implausible and its bytes are searched:
                // the search goes on from the next unconfirmed start within
                // them (itself an undamaged packet before damage, maybe), or
                // from its end.
                hasPrevious_ = false;
                mode_ = Mode::out_of_step;
                scan_ = nextHeld_ ? nextHeldStart_ : heldStart_ + heldSize_;
                nextHeld_ = false;
                return true;
            }
            if (available_at(scan_) < 20) {
                if (!finished_) {
                    return false;
                }
                return finish_search();
            }
            if (!may_start_codec(at(scan_)[4])) {
                ++scan_;
                continue;
            }
            const Start start = check(scan_);
            if (start.kind != ZORVEL_START_PACKET || start.size > max_) {
                ++scan_;
                continue;
            }
            // A held start and this one's confirmation together would pass
            // the memory bound: the held one is decided first.
            if (held_ && !finished_ && scan_ + start.size + 20 - heldStart_ > max_ + 20) {
                held_ = false;
                emit_packet(heldStart_, heldSize_, heldSize_);
                if (nextHeld_) {
                    search_from(nextHeldStart_);
                }
                return true;
            }
            const Verdict verdict = successor(scan_ + start.size);
            if (verdict == Verdict::wait) {
                return false;
            }
            if (verdict == Verdict::yes) {
                if (nextHeld_) {
                    // The held start claimed a confirmed one and is passed
                    // over; an unconfirmed start between them is decided
                    // the same way, in a search of its own.
                    search_from(nextHeldStart_);
                    return true;
                }
                held_ = false;
                take(scan_, start.size);
                return true;
            }
            if (!held_) {
                // Within the input, or cut short by its end.
                held_ = true;
                heldStart_ = scan_;
                heldSize_ = start.size;
            } else if (!nextHeld_) {
                nextHeld_ = true;
                nextHeldStart_ = scan_;
            }
            ++scan_;
        }
    }

    // The end of input while out of step, fewer than 20 bytes after scan_.
    bool finish_search() noexcept {
        if (held_) {
            held_ = false;
            if (heldStart_ + heldSize_ <= end()) {
                take(heldStart_, heldSize_);
                hasPrevious_ = false;
                search_from(nextHeld_ ? nextHeldStart_ : pos_);
                return true;
            }
            // A known start cut short by the end of input, with nothing
            // confirmed after it.
            const uint64_t present = end() - heldStart_;
            skip_to(heldStart_);
            queue(StreamEvent::Kind::truncated, heldStart_, present, 0, heldSize_ - present);
            covered_ = end();
            mode_ = Mode::done;
            return true;
        }
        skip_to(end());
        mode_ = Mode::done;
        return queued_ != 0;
    }

    bool step_passing_over() noexcept {
        for (;;) {
            if (insideUnconfirmed_ && scan_ >= insideUnconfirmedStart_ + insideUnconfirmedSize_) {
                // Nothing confirmed within an unconfirmed known start: the
                // search after damage takes it.
                search_from(insideUnconfirmedStart_);
                return true;
            }
            if (scan_ >= passEnd_) {
                // The oversized packet is over; in step at its end.
                pos_ = passEnd_;
                hasPrevious_ = false;
                mode_ = Mode::in_step;
                return true;
            }
            if (available_at(scan_) < 20) {
                if (!finished_) {
                    return false;
                }
                if (passEnd_ <= end()) {
                    pos_ = passEnd_;
                    hasPrevious_ = false;
                    mode_ = Mode::in_step;
                    return true;
                }
                // The end of input inside the oversized packet.
                const uint64_t present = end() - passStart();
                queue(StreamEvent::Kind::truncated, passStart(), present, 0,
                      passEnd_ - end());
                covered_ = end();
                mode_ = Mode::done;
                return true;
            }
            if (!may_start_codec(at(scan_)[4])) {
                ++scan_;
                continue;
            }
            const Start start = check(scan_);
            if (start.kind != ZORVEL_START_PACKET || start.size > max_) {
                ++scan_;
                continue;
            }
            if (insideUnconfirmed_ && scan_ + start.size - insideUnconfirmedStart_ > max_) {
                // Waiting to confirm this one would pass the memory bound.
                search_from(insideUnconfirmedStart_);
                return true;
            }
            const Verdict verdict = successor(scan_ + start.size);
            if (verdict == Verdict::wait) {
                return false;
            }
            if (verdict == Verdict::yes && scan_ + start.size <= end()) {
                if (insideUnconfirmed_) {
                    search_from(insideUnconfirmedStart_);
                } else {
                    take(scan_, start.size);
                }
                return true;
            }
            if (!insideUnconfirmed_) {
                insideUnconfirmed_ = true;
                insideUnconfirmedStart_ = scan_;
                insideUnconfirmedSize_ = start.size;
            }
            ++scan_;
        }
    }

    uint64_t passStart() const noexcept { return passEnd_ - passSize_; }

    // The first byte the reader may still need.
    uint64_t needed() const noexcept {
        uint64_t first = end();
        auto need = [&](uint64_t offset) { first = offset < first ? offset : first; };
        switch (mode_) {
        case Mode::in_step: need(hasPrevious_ ? previous_ : pos_); break;
        case Mode::inside: need(previous_); break;  // its unconfirmed starts lie after it
        case Mode::out_of_step: need(held_ ? heldStart_ : scan_); break;
        case Mode::passing_over: need(insideUnconfirmed_ ? insideUnconfirmedStart_ : scan_); break;
        case Mode::done: break;
        }
        for (size_t i = 0; i < queued_; ++i) {
            need(queue_[i].offset);
        }
        return first < base_ ? base_ : first;
    }

    // Drops the bytes no longer needed before count more are appended:
    // when they are at least as many as those kept (each byte is moved at
    // most once on average), or when they are many, or when the buffer
    // would grow.
    void compact(size_t count) {
        const size_t drop = needed() - base_;
        const size_t kept = buffer_.size() - drop;
        if (drop != 0 && (drop >= kept || drop >= kCompactStep ||
                          buffer_.size() + count > buffer_.capacity())) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
            base_ += drop;
        }
        if (buffer_.size() + count > buffer_.capacity()) {
            // Doubling, but not beyond what the bound allows.
            size_t want = buffer_.capacity() * 2;
            const uint64_t limit = uint64_t{max_} + 20 + kCompactStep;
            if (want > limit) {
                want = static_cast<size_t>(limit);
            }
            if (want < buffer_.size() + count) {
                want = buffer_.size() + count;
            }
            buffer_.reserve(want);
        }
    }

    static constexpr size_t kCompactStep = 64 * 1024;

    uint64_t max_;
    bool searchInside_;
    std::vector<uint8_t> buffer_;
    uint64_t base_ = 0;      // stream offset of buffer_[0]
    bool finished_ = false;
    Mode mode_ = Mode::in_step;
    uint64_t pos_ = 0;       // in step: where the next packet should start
    bool hasPrevious_ = false;
    uint64_t previous_ = 0;  // start of the last packet taken in step
    uint64_t scan_ = 0;      // out of step, passing over: next candidate
    bool held_ = false;
    uint64_t heldStart_ = 0, heldSize_ = 0;
    bool nextHeld_ = false;  // an unconfirmed start within the held one
    uint64_t nextHeldStart_ = 0;
    uint64_t passEnd_ = 0, passSize_ = 0;
    uint64_t insideEnd_ = 0; // inside: the last candidate position + 1
    bool insideUnconfirmed_ = false;
    uint64_t insideUnconfirmedStart_ = 0, insideUnconfirmedSize_ = 0;
    uint64_t covered_ = 0;   // end of the bytes events cover
    Queued queue_[3] = {};
    size_t queued_ = 0;
    struct {
        uint64_t offset = 0;
        uint16_t index[5] = {};
        uint8_t value[5] = {};
        size_t count = 0;
    } saved_;
};

}  // inline namespace ZORVEL_HPP_MODE
}  // namespace zorvel

#undef ZORVEL_HPP_MODE
#undef ZORVEL_HPP_CXX20
#undef ZORVEL_HPP_EXCEPTIONS

#endif /* C++17 or later, 64-bit */
#undef ZORVEL_HPP_STANDARD

#endif /* ZORVEL_HPP */
