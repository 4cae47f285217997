// The text of a metadata document as the tools and the Python package show
// it, one spelling for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvel::recording {

// The document's bytes as UTF-8 text in `out`: bytes that are not UTF-8
// become U+FFFD one byte at a time, and at most `limit` bytes are taken
// (never half a character). Sets `cut` when the text went on.
void DocumentText(const uint8_t *bytes, size_t count, size_t limit, std::string &out, bool &cut);

}  // namespace zorvel::recording
