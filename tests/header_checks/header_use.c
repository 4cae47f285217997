/* Expands every macro and inline function of zorvel.h, so that strict
 * warnings see all of it. Compiled as C99, C11 and C++, never run. */
#include "zorvel.h"

/* Strict warnings ask for an earlier prototype when a function has external linkage, so the
   definition below needs this line. */
int32_t zorvel_header_use(PacketInfo *info, TlvElement *element);

static int32_t OnElement(void *userData, TlvElement *element)
{
    (void)userData;
    return element->tag == 1u ? 1 : 0;
}

int32_t zorvel_header_use(PacketInfo *info, TlvElement *element)
{
    /* In C++ a braced list rejects narrowing, so these constants must fit int32_t, and those in
       values and classes uint32_t. */
    int32_t statuses[] = {ZORVEL_OK, ZORVEL_ERROR, ZORVEL_E_ARGUMENT, ZORVEL_E_CAPACITY,
                          ZORVEL_PREROLL_APPENDED};
    uint32_t values[] = {ZORVEL_PRESENT_MARKER, ZORVEL_BLOCK_MAGIC, ZORVEL_PACKETINFOV3_SIZE,
                         ZORVEL_PACKETINFOV3_EXTENDED_OFFSET, CodecDmyv, CodecMetj};
    int32_t results[] = {ZORVEL_START_NONE, ZORVEL_START_PACKET, ZORVEL_START_UNKNOWN_CODEC,
                         ZORVEL_START_NEED_MORE, ZORVEL_REASON_NONE, ZORVEL_REASON_SHORT_BUFFER,
                         ZORVEL_REASON_LENGTH_BELOW_16, ZORVEL_REASON_EXTENSION_PAST_LENGTH,
                         ZORVEL_REASON_UNKNOWN_CODEC, ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET,
                         ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET, ZORVEL_REASON_TLV_AREA_EMPTY,
                         ZORVEL_PACKET_READ_LIMIT};
    uint32_t classes[] = {ZORVEL_MEDIA_UNKNOWN, ZORVEL_MEDIA_VIDEO, ZORVEL_MEDIA_AUDIO,
                          ZORVEL_MEDIA_METADATA};
    const AudioExtInfo ext = ZorvelReadAudioExt(info);
    TlvCallback callback = OnElement;
    int32_t sum = ZORVEL_VERSION_NUMBER + statuses[1] + ((values[0] & 1u) != 0u ? 1 : 0);
    /* NULL will do as user data because OnElement discards it, but element must point to a real
       element, since the callback reads its tag. */
    sum += callback(NULL, element) + (ext.audioExtFlag != 0u ? 1 : 0);
    /* One entry from each array goes into the sum, which together with ext and the callback's
       answer leaves no local variable unused. */
    sum += results[3] + (classes[1] != 0u ? 1 : 0);
    return sum;
}
