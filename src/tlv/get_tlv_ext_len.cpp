#include "byte_view.h"
#include "zorvel.h"

// Extended-length field: 110sssll (length ll) or 111sssc c (c length bytes).
extern "C" ZORVEL_API int32_t Zorvel_GetTLV_ExtLen(uint8_t *q, uint32_t remaining,
                                                   TlvElement *e) {
    if (q == nullptr || e == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    if (remaining == 0) {
        return -1;  // not even the length byte is there to read
    }
    e->totalSize += 1;
    const uint8_t lengthByte = q[0];
    const uint32_t after = remaining - 1;
    e->bitShift = (lengthByte >> 2) & 0x07u;

    uint32_t countBytes = 0;
    if ((lengthByte & 0x20u) == 0) {
        e->length = lengthByte & 0x03u;
    } else {
        countBytes = lengthByte & 0x03u;
        if (after < countBytes) {
            return -1;
        }
        e->length = zorvel::ReadBigEndian32(q + 1, countBytes);
        e->totalSize += countBytes;
    }
    if (after - countBytes < e->length) {
        return -1;
    }
    // Length 0 has no value bytes: value stays as it was (null when cleared),
    // also when count bytes are present and read 0.
    if (e->length != 0) {
        e->value = q + 1 + countBytes;
        e->totalSize += e->length;
    }
    return 0;
}
