// zorvel-pack's run: demuxes each input with FFmpeg's libraries, turns every
// frame into one packet (no transcoding) and writes the recording.
#pragma once

#include <cstdio>

#include "pack_options.h"

namespace zorvel::pack {

// Returns the exit status (kPackWhole, kPackDamaged, kPackFailed); says on
// `err` what it refused, left out or found damaged.
int RunPack(const PackOptions &options, std::FILE *err);

}  // namespace zorvel::pack
