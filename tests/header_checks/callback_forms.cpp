// A C++ client's element callbacks: both forms of the C callback and a
// visitor of the C++ layer. Compiled, never run.
#include "zorvel.hpp"

namespace {

int32_t OnElement(void *userData, TlvElement *element) {
    *static_cast<uint32_t *>(userData) += element->tag;
    return 0;
}

int32_t OnConstElement(void *userData, const TlvElement *element) {
    *static_cast<uint32_t *>(userData) += element->length;
    return 0;
}

}  // namespace

uint32_t WalkEveryWay(uint8_t *area, uint32_t areaLength);

uint32_t WalkEveryWay(uint8_t *area, uint32_t areaLength) {
    uint32_t sum = 0;
    Zorvel_ParseLoop(area, areaLength, OnElement, &sum);
    Zorvel_ParseLoop(area, areaLength, OnConstElement, &sum);
    Zorvel_ParseLoop(
        area, areaLength, [](void *user, TlvElement *e) -> int32_t {
            return *static_cast<uint32_t *>(user) > e->tag ? 1 : 0;
        },
        &sum);
    (void)zorvel::for_each_element(area, areaLength, [&sum](const TlvElement &element) {
        sum += element.totalSize;
        return true;
    });
    return sum;
}
