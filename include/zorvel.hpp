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
 *   - PacketReader (zorvel_reader.hpp, included at the end) owns the
 *     library's stream reader: it splits a byte stream fed in any chunks
 *     into packets, finds its way back to packets after damage and
 *     accounts for every byte.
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
 * rest); a programming error ends the process with std::terminate of
 * <exception>, not std::abort of <cstdlib>, a heavy header for one call. */
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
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
    out_of_memory = ZORVEL_E_MEMORY,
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
 *  process (std::terminate, which aborts unless the program installed a
 *  handler of its own) instead of throwing or reading garbage. The value of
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
            std::terminate();
        }
        return status;
    }
    void checked() const noexcept {
        if (!ok()) {
            std::terminate();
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

/** One code of the codec table: the four-character code as packets hold
 *  it, its CodecType value and its class (Zorvel_CodecAt). */
struct CodecCode {
    std::string_view name;
    uint32_t codecType;
    MediaClass mediaClass;
};

/** Every code of the library's codec table, in its order (Zorvel_CodecCount,
 *  Zorvel_CodecAt); "G711" and "PCMU" share a value. A view: nothing is
 *  copied or allocated; `for (zorvel::CodecCode code : zorvel::codec_table())`. */
class CodecTable {
public:
    class iterator {
    public:
        explicit iterator(size_t index) noexcept : index_(index) {}
        CodecCode operator*() const noexcept { return CodecTable::row(index_); }
        iterator &operator++() noexcept {
            ++index_;
            return *this;
        }
        bool operator==(const iterator &other) const noexcept { return index_ == other.index_; }
        bool operator!=(const iterator &other) const noexcept { return index_ != other.index_; }

    private:
        size_t index_;
    };

    size_t size() const noexcept { return Zorvel_CodecCount(); }
    /** Row index (below size()). */
    CodecCode operator[](size_t index) const noexcept { return row(index); }
    iterator begin() const noexcept { return iterator(0); }
    iterator end() const noexcept { return iterator(size()); }

private:
    static CodecCode row(size_t index) noexcept {
        ZorvelCodecInfo info{};
        info.structSize = sizeof info;
        if (Zorvel_CodecAt(index, &info) != ZORVEL_OK) {
            return CodecCode{std::string_view(), 0, MediaClass::unknown};
        }
        return CodecCode{info.name, info.codecType, static_cast<MediaClass>(info.mediaClass)};
    }
};

inline CodecTable codec_table() noexcept { return CodecTable(); }

/** The version of the library the program runs with ("1.3.0"); the
 *  header's ZORVEL_VERSION_NUMBER is the one it was built with. */
inline std::string_view library_version() noexcept { return Zorvel_VersionString(); }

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

}  // inline namespace ZORVEL_HPP_MODE
}  // namespace zorvel

/* The stream reader's wrapper, in the same mode. */
#include "zorvel_reader.hpp"

#undef ZORVEL_HPP_MODE
#undef ZORVEL_HPP_CXX20
#undef ZORVEL_HPP_EXCEPTIONS

#endif /* C++17 or later, 64-bit */
#undef ZORVEL_HPP_STANDARD

#endif /* ZORVEL_HPP */
