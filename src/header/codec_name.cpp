#include "header/codec_by_value.h"
#include "zorvel.h"

// The name is the table's own code, so every tool spells a codec one way.
extern "C" ZORVEL_API const char *Zorvel_CodecName(uint32_t codecType) {
    const zorvel::CodecEntry *row = zorvel::FindCodecByValue(codecType);
    return row != nullptr ? row->code : "";
}
