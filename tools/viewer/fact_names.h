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

// Why a packet of `available` bytes fails to decode (0 when it decodes); record
// is its extended parse's result.
int32_t DiagnoseReason(const uint8_t *packet, size_t available, const PacketInfoV3 &record, int32_t status);

}  // namespace zorvel::inspect
