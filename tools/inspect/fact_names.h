// The library's names for media classes, codecs and diagnosis reasons, as the
// totals and the timeline print them.
#pragma once

#include <cstdint>
#include <string>

#include <zorvel.h>

namespace zorvel::inspect {

// "video", "audio", "metadata"; "" for any other value.
const char *ClassName(uint32_t mediaClass);

// The one spelling of a codec: its four-character code ("aac " with its space).
std::string CodecSpelling(uint32_t codecType);

// "short-buffer", "unknown-codec", ...; "" for a value that is no reason.
const char *ReasonName(int32_t reason);

// Why a packet (its first `available` bytes) failed to decode, given the
// status of its extended parse: ZORVEL_REASON_NONE for ZORVEL_OK.
int32_t DiagnoseReason(const uint8_t *packet, size_t available, int32_t status);

}  // namespace zorvel::inspect
