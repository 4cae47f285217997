/*
 * Clears a caller's record except for its data pointer, decodes the header found through that
 * pointer into the record and returns the decoder's status unchanged.
 */
#include <cstddef>

#include "clear_words.h"
#include "header/decode_header.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_Parse(PacketInfo *info) {
    if (info == nullptr || info->data == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    // Everything but `data`.
    constexpr size_t kBehindData = offsetof(PacketInfo, headerLength);
    // The record is 120 bytes and headerLength starts at 8, so 112 bytes are cleared. The pointer
    // in the first 8 must survive because the decoder reads the packet through it.
    zorvel::ClearBytes<sizeof(PacketInfo) - kBehindData>(reinterpret_cast<unsigned char *>(info) +
                                                         kBehindData);
    // The decoder needs somewhere to put the TLV area, but this entry point does not report it, so
    // it ends with the call.
    zorvel::TlvArea unused;
    zorvel::HostZoneReading hostZone;
    return zorvel::DecodeHeader(info, &unused, hostZone);
}
