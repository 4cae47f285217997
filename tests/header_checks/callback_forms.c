/* A C client's element callback as the interface declares it (and, with
 * CONST_ELEMENT, in the const form of version 1.0). Compiled, never run. */
#include "zorvel.h"

#ifdef CONST_ELEMENT
#  define ELEMENT const TlvElement
#else
#  define ELEMENT TlvElement
#endif

static int32_t on_element(void *userData, ELEMENT *element)
{
    uint32_t *alerts = (uint32_t *)userData;
    if (element->tag == 1u && element->length > 0u) {
        *alerts += (uint32_t)(*element->value >> element->bitShift) & 1u;
    }
    return 0;
}

uint32_t count_alerts(uint8_t *area, uint32_t areaLength);

uint32_t count_alerts(uint8_t *area, uint32_t areaLength)
{
    uint32_t alerts = 0;
    Zorvel_ParseLoop(area, areaLength, on_element, &alerts);
    return alerts;
}
