// A day of a camera, for timing the report page on a long recording.
#pragma once

#include <cstdio>
#include <string>

namespace zorvel::samples {

// Writes 24 hours of packets: a video frame a second (real H.264 encoded by
// the ffmpeg command, a key frame a minute; filler bytes without ffmpeg),
// four G711 packets a second, a metadata document every ten seconds, and
// motion-window alerts for a few minutes of every hour. `work`: a directory
// for the encoder's files. Returns false when a file cannot be written.
bool WriteDayRecording(std::FILE *out, const std::string &work);

}  // namespace zorvel::samples
