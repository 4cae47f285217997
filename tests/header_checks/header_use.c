/* Expands every macro and inline function of zorvel.h, so that strict
 * warnings see all of it. Compiled as C99, C11 and C++, never run. */
#include "zorvel.h"

int32_t zorvel_header_use(PacketInfo *info, TlvElement *element);

static int32_t OnElement(void *userData, TlvElement *element)
{
    (void)userData;
    return element->tag == 1u ? 1 : 0;
}

int32_t zorvel_header_use(PacketInfo *info, TlvElement *element)
{
    int32_t statuses[] = {ZORVEL_OK, ZORVEL_ERROR, ZORVEL_E_ARGUMENT, ZORVEL_E_CAPACITY,
                          ZORVEL_PREROLL_APPENDED};
    uint32_t values[] = {ZORVEL_PRESENT_MARKER, ZORVEL_BLOCK_MAGIC, ZORVEL_PACKETINFOV3_SIZE,
                         ZORVEL_PACKETINFOV3_EXTENDED_OFFSET, CodecDmyv, CodecMetj};
    const AudioExtInfo ext = ZorvelReadAudioExt(info);
    TlvCallback callback = OnElement;
    int32_t sum = ZORVEL_VERSION_NUMBER + statuses[1] + ((values[0] & 1u) != 0u ? 1 : 0);
    sum += callback(NULL, element) + (ext.audioExtFlag != 0u ? 1 : 0);
    return sum;
}
