// The sample streams of samples/, built by the packet writer. Each
// packet carries the fields the inspector must print for it, stated from what
// was put into the packet, so the inspector's tests compare its output with
// the generator's knowledge rather than with the library's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "packet_writer.h"

namespace zorvel::samples {

using zorvel::writer::Bytes;

// The expectations of packets that take the host's time zone assume this
// host: UTC+8 all year. The tests run the inspector with TZ set to it.
inline constexpr const char *kExpectedHostTimeZone = "CST-8";
inline constexpr int32_t kExpectedHostUtcOffset = 28800;

struct SamplePacket {
    Bytes bytes;
    // A subset of the inspector's JSON line for this packet (without
    // "offset"). For a malformed packet: the line must also carry "error".
    nlohmann::json expected;
    bool malformed = false;
    // Its length word frames no packet: the inspector passes over its bytes
    // (with those of unframed neighbours) as one skipped range.
    bool unframed = false;
};

struct SampleStream {
    std::string fileName;     // inside samples/
    std::string description;  // one line, for the docs and --help texts
    std::vector<SamplePacket> packets;
    Bytes truncatedTail;      // the first bytes of a cut-off last packet
    uint64_t missingBytes = 0;  // bytes the cut-off packet lacks

    Bytes StreamBytes() const;             // the whole stream as written
    std::vector<uint64_t> Offsets() const;  // offset of each packet, then of the tail
};

std::vector<SampleStream> SampleStreams();

// One packet of a recording, as the generator wrote it.
struct RecordedPacket {
    uint64_t offset = 0;
    uint64_t size = 0;
    std::string codec;       // the one spelling ("G711" for a PCMU packet too); "" when malformed
    std::string mediaClass;  // "video", "audio", "metadata"; "" when malformed
    int64_t utcMilliseconds = 0;  // UTC time written into the packet
    bool windowAlert = false, polygonAlert = false, temperatureAlert = false, digitalOutputs = false;
    std::string reason;  // the diagnosis name of a malformed packet, "" for a sound one
};

// A minute of a camera's recording in UTC time: 5 video frames, 10 AAC and
// 1 PCMU audio packets and 1 metadata document a second; motion window,
// polygon, temperature and digital-output alerts at known times; a 4-second
// outage of every stream; three malformed packets; bytes that are no packet
// (the inspector skips them); a cut-off last packet.
struct Recording {
    std::string fileName;     // inside samples/
    std::string description;
    Bytes bytes;
    std::vector<RecordedPacket> packets;  // in stream order
    uint64_t skippedOffset = 0, skippedSize = 0;  // the bytes that are no packet
    uint64_t truncatedOffset = 0, truncatedPresent = 0, truncatedMissing = 0;
};

Recording SampleRecording();

// Writes a stream of about `bytes` bytes of mixed video, audio and metadata
// packets (every one well-formed) for timing the inspector. Returns false
// when the file cannot be written.
bool WriteMixedStream(std::FILE *out, uint64_t bytes);

// The same for streams of one kind: 200-byte audio packets (G711, 176 bytes
// of payload), or video packets of 1 to 2 MiB (h264, some with windows).
bool WriteAudioStream(std::FILE *out, uint64_t bytes);
bool WriteVideoStream(std::FILE *out, uint64_t bytes);

}  // namespace zorvel::samples
