#include "header/codec_by_value.h"
#include "header/codec_family.h"
#include "zorvel.h"

// Only values of the table have a class: CodecFamilyOf reads bits alone and
// would call a mixture of video bits video.
extern "C" ZORVEL_API uint32_t Zorvel_MediaClass(uint32_t codecType) {
    if (zorvel::FindCodecByValue(codecType) == nullptr) {
        return ZORVEL_MEDIA_UNKNOWN;
    }
    switch (zorvel::CodecFamilyOf(codecType)) {
    case zorvel::CodecFamily::video:
        return ZORVEL_MEDIA_VIDEO;
    case zorvel::CodecFamily::audio:
        return ZORVEL_MEDIA_AUDIO;
    case zorvel::CodecFamily::metadata:
        return ZORVEL_MEDIA_METADATA;
    case zorvel::CodecFamily::none:
        break;
    }
    return ZORVEL_MEDIA_UNKNOWN;
}

extern "C" ZORVEL_API const char *Zorvel_MediaClassName(uint32_t mediaClass) {
    switch (mediaClass) {
    case ZORVEL_MEDIA_VIDEO:
        return "video";
    case ZORVEL_MEDIA_AUDIO:
        return "audio";
    case ZORVEL_MEDIA_METADATA:
        return "metadata";
    default:
        return "";
    }
}
