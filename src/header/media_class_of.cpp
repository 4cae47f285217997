#include "header/codec_by_value.h"
#include "header/media_class.h"
#include "zorvel.h"

// Only values of the table have a class: ClassifyCodec reads bits alone and
// would call a mixture of video bits video.
extern "C" ZORVEL_API uint32_t Zorvel_MediaClass(uint32_t codecType) {
    if (zorvel::FindCodecByValue(codecType) == nullptr) {
        return ZORVEL_MEDIA_UNKNOWN;
    }
    switch (zorvel::ClassifyCodec(codecType)) {
    case zorvel::MediaClass::MediaVideo:
        return ZORVEL_MEDIA_VIDEO;
    case zorvel::MediaClass::MediaAudio:
        return ZORVEL_MEDIA_AUDIO;
    case zorvel::MediaClass::MediaMetadata:
        return ZORVEL_MEDIA_METADATA;
    case zorvel::MediaClass::MediaOther:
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
