#include "zorvel.h"

#define ZORVEL_TEXT_OF(value) #value
#define ZORVEL_VERSION_TEXT(major, minor, patch) \
    ZORVEL_TEXT_OF(major) "." ZORVEL_TEXT_OF(minor) "." ZORVEL_TEXT_OF(patch)

// The header's version as this build of the library saw it: a program
// compiled against another header learns the one it runs with.
extern "C" ZORVEL_API uint32_t Zorvel_VersionNumber(void) { return ZORVEL_VERSION_NUMBER; }

extern "C" ZORVEL_API const char *Zorvel_VersionString(void) {
    return ZORVEL_VERSION_TEXT(ZORVEL_VERSION_MAJOR, ZORVEL_VERSION_MINOR, ZORVEL_VERSION_PATCH);
}
