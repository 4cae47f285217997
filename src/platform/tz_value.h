// The value of TZ as the C runtime's time-zone functions see it, and a
// per-thread copy of it that tells when it has changed.
//
// Nothing about where the value lives is trusted: the C runtime reuses the
// environment's array and its strings, and a caller may edit a putenv'd
// string in place, so equal pointers say nothing about equal values. The
// text is compared on every call.
#pragma once

#include <cstddef>
#include <cstring>

extern "C" char **environ;

namespace zorvel::platform {

// What getenv("TZ") returns: the value of the first entry named TZ. The
// bytes are compared one at a time so that a short entry (putenv accepts
// any string) is never read past its terminator; the first byte rejects
// nearly every entry. Four entries a round, so that the loop's own branch
// is taken once per four entries: this lookup runs on every call.
inline const char *FindTz() noexcept {
    char **entry = environ;
    if (entry == nullptr) {
        return nullptr;
    }
    for (;; entry += 4) {
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) {
            const char *text = entry[k];
            if (text == nullptr) {
                return nullptr;
            }
            if (text[0] == 'T' && text[1] == 'Z' && text[2] == '=') {
                return text + 3;
            }
        }
    }
}

// A copy of TZ's value (or of its absence) that a cache was computed for.
class TzValueCopy {
public:
    // The copy holds tz (null: TZ unset).
    bool Holds(const char *tz) const noexcept {
        if (!valid_) {
            return false;
        }
        if (tz == nullptr) {
            return !set_;
        }
        return set_ && std::strcmp(tz, text_) == 0;
    }

    // Copies tz. A value longer than the copy holds is not kept: Holds()
    // then answers false until the next Keep(), so the cache that relies on
    // it recomputes every call rather than trust a truncated value.
    void Keep(const char *tz) noexcept {
        set_ = tz != nullptr;
        valid_ = true;
        if (set_) {
            const size_t length = std::strlen(tz);
            if (length < kCapacity) {
                std::memcpy(text_, tz, length + 1);
            } else {
                valid_ = false;
            }
        }
    }

    void Forget() noexcept { valid_ = false; }

private:
    static constexpr size_t kCapacity = 256;
    bool valid_ = false;
    bool set_ = false;
    char text_[kCapacity] = {};  // NUL-terminated, when set_
};

}  // namespace zorvel::platform
