// Real media for samples, tests and benchmarks: short clips encoded by the
// ffmpeg command, cut into the frames a camera would put into its packets,
// and wrapped into packets with the times a caller gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet_writer.h"

namespace zorvel::samples {

using zorvel::writer::Bytes;

// Runs a command (looked up in PATH) with its standard output and error on
// `log` (or /dev/null); returns its exit status, or -1 when it did not run.
int RunCommand(const std::vector<std::string> &words, const std::string &log = "/dev/null");
// Whether the ffmpeg and ffprobe commands run here.
bool HaveFfmpeg();

Bytes ReadBytes(const std::string &path);

// Encodes with ffmpeg into `path`; `arguments` come after "-y".
bool Ffmpeg(const std::vector<std::string> &arguments, const std::string &path);

// Cuts an elementary stream into frames:
// an Annex B H.264 or H.265 stream at its access unit delimiters (encode
// with the h264_metadata or hevc_metadata filter's aud=insert); the
// delimiter stays at the start of its frame.
std::vector<Bytes> SplitAccessUnits(const Bytes &stream, bool h265);
// A stream of JPEG images at every start-of-image marker.
std::vector<Bytes> SplitJpegImages(const Bytes &stream);
// An MPEG-4 part 2 stream at each VOP, the headers before the first VOP
// going with it.
std::vector<Bytes> SplitMpeg4Frames(const Bytes &stream);
// An H.263 stream at each picture start code.
std::vector<Bytes> SplitH263Pictures(const Bytes &stream);
// An ADTS stream into its frames, each with its header.
std::vector<Bytes> SplitAdtsFrames(const Bytes &stream);

// One packet of a clip: its payload, and for audio its frame sizes.
struct ClipPacket {
    Bytes payload;
    std::vector<uint16_t> frameSizes;  // audio only
    int64_t utcMilliseconds = 0;
};

// Packets of `codec` ("h264", "G711", ...) with UTC timestamps.
Bytes WrapPackets(const std::string &codec, const std::vector<ClipPacket> &packets,
                  std::optional<std::pair<uint32_t, uint8_t>> rateBlock = std::nullopt);

// The sample camera recording: about four seconds of H.264 video (10
// frames a second, a key frame every 2 seconds) with G.711 mu-law audio (two
// 20 ms frames a packet) and three metadata documents, all encoded by
// ffmpeg now. Empty when ffmpeg cannot make it; `work` is a folder for the
// encoder's files.
Bytes CameraRecording(const std::string &work);

inline constexpr int64_t kCameraStartMilliseconds = int64_t{1700000000} * 1000 + 250;

}  // namespace zorvel::samples
