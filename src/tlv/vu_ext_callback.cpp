#include <cstddef>

#include "byte_view.h"
#include "tlv/decode_motion_windows.h"
#include "tlv/element_decoders.h"
#include "tlv/tlv_tags.h"

namespace zorvel {
namespace {

constexpr size_t kSixNumbersSize = 12;

}  // namespace

// Elements too short for what their tag carries are passed over, so that
// value (null for some length-0 forms) is read only within length.
int32_t VuExtCallback(void *userData, TlvElement *element) noexcept {
    auto *info = static_cast<VuExtInfo *>(userData);
    const ByteView value(element->value, element->length);
    switch (element->tag) {
    case kTagBitField:
        if (value.Holds(0, 1)) {
            info->tag0Value = (uint32_t{value.U8(0)} >> element->bitShift) | ZORVEL_PRESENT_MARKER;
        }
        break;
    case kTagSixNumbers:
        if (value.Holds(0, kSixNumbersSize)) {
            info->tag16Present = 1;
            for (size_t i = 0; i < 6; ++i) {
                info->tag16Values[i] = value.U16(2 * i);
            }
        }
        break;
    case kTagMotionWindows:
        DecodeMotionWindows(element->value, element->length, info->motionWindows);
        break;
    case kTagFlag:
        if (value.Holds(0, 1)) {
            info->tag24Value = (uint32_t{value.U8(0)} >> 7) | ZORVEL_PRESENT_MARKER;
        }
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace zorvel
