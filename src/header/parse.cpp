#include <cstring>

#include "header/decode_header.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_Parse(PacketInfo *info) {
    uint8_t *data = info->data;
    std::memset(info, 0, sizeof *info);
    info->data = data;
    zorvel::TlvArea unused;
    return zorvel::DecodeHeader(info, &unused);
}
