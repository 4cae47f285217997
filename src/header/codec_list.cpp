#include <cstddef>

#include "header/codec_table.h"
#include "zorvel.h"

// The table the tools and bindings list, so that none of them keeps a copy.
extern "C" ZORVEL_API size_t Zorvel_CodecCount(void) { return zorvel::CodecRows().size(); }

extern "C" ZORVEL_API int32_t Zorvel_CodecAt(size_t index, ZorvelCodecInfo *info) {
    if (info == nullptr || info->structSize < sizeof(ZorvelCodecInfo)) {
        return ZORVEL_E_ARGUMENT;
    }
    const auto rows = zorvel::CodecRows();
    if (index >= rows.size()) {
        return ZORVEL_ERROR;
    }
    const zorvel::CodecEntry &row = rows[index];
    info->codecType = row.value;
    info->mediaClass = Zorvel_MediaClass(row.value);
    info->reserved = 0;
    info->name = row.code;
    return ZORVEL_OK;
}
