#include "fact_names.h"

namespace zorvel::inspect {

const char *ClassName(uint32_t mediaClass) { return Zorvel_MediaClassName(mediaClass); }

std::string CodecSpelling(uint32_t codecType) { return Zorvel_CodecName(codecType); }

const char *ReasonName(int32_t reason) { return Zorvel_ReasonName(reason); }

int32_t DiagnoseReason(const uint8_t *packet, size_t available, int32_t status) {
    // The diagnosis walks the packet again: only failed parses pay for it.
    return status == ZORVEL_OK ? ZORVEL_REASON_NONE : Zorvel_DiagnosePacket(packet, available);
}

}  // namespace zorvel::inspect
