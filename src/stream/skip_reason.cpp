#include "stream/skip_reason.h"

#include "header/codec_table.h"
#include "zorvel.h"

namespace zorvel::stream {

// The order of Zorvel_DiagnosePacket's first checks: a short buffer, the
// length word, the extension words, the codec code.
int32_t SkipHead::Reason() const noexcept {
    switch (FramingOf(bytes_, count_)) {
    case Framing::need_length:
    case Framing::need_header: return ZORVEL_REASON_SHORT_BUFFER;
    case Framing::below_16: return ZORVEL_REASON_LENGTH_BELOW_16;
    case Framing::extension_past_length: return ZORVEL_REASON_EXTENSION_PAST_LENGTH;
    case Framing::plausible: break;
    }
    return IsKnownCode(bytes_ + 4) ? ZORVEL_REASON_NONE : ZORVEL_REASON_UNKNOWN_CODEC;
}

}  // namespace zorvel::stream
