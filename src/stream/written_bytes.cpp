#include "stream/written_bytes.h"

namespace zorvel::stream {

void WrittenBytes::Put(const StreamBuffer &buffer, uint64_t from, const uint8_t *values,
                       size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) {
        const uint64_t offset = from + i;
        if (offset >= buffer.base() && offset < buffer.end() && *buffer.at(offset) != values[i]) {
            *buffer.at(offset) = values[i];
        }
    }
}

}  // namespace zorvel::stream
