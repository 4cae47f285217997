/*
 * Turns document bytes into valid UTF-8 for display. DocumentText walks the input one character at
 * a time and asks Utf8Length how many bytes the next one takes; 0 means that one byte is replaced
 * and the walk goes on behind it.
 */
#include "document_text.h"

namespace zorvel::recording {
namespace {

// Length of the UTF-8 character at bytes[0], or 0 when it is not one.
size_t Utf8Length(const uint8_t *bytes, size_t count) {
    const uint8_t lead = bytes[0];
    size_t length = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000;
    } else {
        return 0;
    }
    if (count < length) {
        return 0;
    }
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    // Refuses surrogates and overlong forms: E0 80 80 decodes to 0, below the least of 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

void DocumentText(const uint8_t *bytes, size_t count, size_t limit, std::string &out, bool &cut) {
    out.clear();
    cut = count > limit;
    const size_t taken = cut ? limit : count;
    out.reserve(taken);
    for (size_t at = 0; at < taken;) {
        // Looks past the limit, up to count, so that a character the limit splits is recognised
        // and dropped, not replaced: E2 82 AC with limit 2 leaves out empty and cut set.
        const size_t length = Utf8Length(bytes + at, count - at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += 1;
        } else if (at + length > taken) {
            cut = true;  // the limit falls inside this character
            break;
        } else {
            out.append(reinterpret_cast<const char *>(bytes + at), length);
            at += length;
        }
    }
}

}  // namespace zorvel::recording
