/*
 * Makes real clips by running ffmpeg as a child process, reads the encoded file back whole, cuts
 * it into frames and wraps these into packets. The cutters collect the offsets of a marker and
 * copy from each one to the next, the last piece running to the end of the stream; ADTS alone is
 * walked by the length in its headers. A failed camera recording comes back as empty bytes, so its
 * caller has to check for that.
 */
#include "media_clips.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

extern char **environ;

namespace zorvel::samples {
namespace {

using zorvel::writer::PacketWriter;

// Asks for one byte more than the three of the code, so a caller may read bytes[at + 3] whenever
// this is true.
bool IsStartCode(const Bytes &bytes, size_t at) {
    return at + 3 < bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;
}

}  // namespace

// `words` must hold at least the program's name. The argument array only points into its strings
// and owns nothing.
int RunCommand(const std::vector<std::string> &words, const std::string &log) {
    std::vector<char *> argv;
    for (const std::string &word : words) {
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so standard error is copied from an output
    // that already points at the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    // A child ended by a signal has no exit status and gives -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveFfmpeg() {
    // The commands are run once per process and the answer is kept; ffprobe is not tried when
    // ffmpeg fails.
    static const bool have = RunCommand({"ffmpeg", "-version"}) == 0 && RunCommand({"ffprobe", "-version"}) == 0;
    return have;
}

Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Ffmpeg(const std::vector<std::string> &arguments, const std::string &path) {
    std::vector<std::string> words{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(path);
    return RunCommand(words) == 0;
}

std::vector<Bytes> SplitAccessUnits(const Bytes &stream, bool h265) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 4 < stream.size(); ++at) {
        if (!IsStartCode(stream, at)) {
            continue;
        }
        const uint8_t header = stream[at + 3];
        // The unit type sits in different bits: H.265 keeps it in bits 1 to 6, so 0x46 gives 35,
        // and H.264 in the low five, so 0x09 gives 9. Both mean an access unit delimiter.
        const bool delimiter = h265 ? ((header >> 1) & 0x3F) == 35 : (header & 0x1F) == 9;
        if (delimiter) {
            // A start code may have a fourth, leading zero. With 00 00 00 01 at offset 100 the
            // match is at 101, and stepping back keeps that zero from ending up in the frame
            // before.
            starts.push_back(at > 0 && stream[at - 1] == 0 ? at - 1 : at);
        }
        at += 2;
    }
    std::vector<Bytes> frames;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                            stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return frames;
}

std::vector<Bytes> SplitJpegImages(const Bytes &stream) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 2 < stream.size(); ++at) {
        if (stream[at] == 0xFF && stream[at + 1] == 0xD8 && stream[at + 2] == 0xFF) {
            starts.push_back(at);
        }
    }
    std::vector<Bytes> images;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        images.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                            stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return images;
}

namespace {

// The offsets must rise: starts 0 and 40 in 100 bytes give pieces of 40 and 60 bytes.
std::vector<Bytes> CutAt(const Bytes &stream, std::vector<size_t> starts) {
    std::vector<Bytes> pieces;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        pieces.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                            stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pieces;
}

}  // namespace

std::vector<Bytes> SplitMpeg4Frames(const Bytes &stream) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 3 < stream.size(); ++at) {
        if (IsStartCode(stream, at) && stream[at + 3] == 0xB6) {
            // The first frame begins at 0 to take the headers along. Headers repeated later stay
            // at the end of the frame before them.
            starts.push_back(starts.empty() ? 0 : at);
        }
    }
    return CutAt(stream, starts);
}

std::vector<Bytes> SplitH263Pictures(const Bytes &stream) {
    std::vector<size_t> starts;
    for (size_t at = 0; at + 2 < stream.size(); ++at) {
        // The picture start code is 22 bits long, so only the top six bits of the third byte
        // belong to it; 0x80 to 0x83 all match.
        if (stream[at] == 0 && stream[at + 1] == 0 && (stream[at + 2] & 0xFC) == 0x80) {
            starts.push_back(at);
        }
    }
    return CutAt(stream, starts);
}

std::vector<Bytes> SplitAdtsFrames(const Bytes &stream) {
    std::vector<Bytes> frames;
    for (size_t at = 0; at + 7 <= stream.size();) {
        // A 13-bit length over three bytes, header included: low bits 0, then 0x2E and 0xE0, give
        // 46 * 8 + 7 = 375.
        const size_t length =
            (size_t{stream[at + 3] & 0x03u} << 11) | (size_t{stream[at + 4]} << 3) | (stream[at + 5] >> 5);
        // The first header that does not fit ends the cut, and the frames before it are kept. A
        // length of 0 would otherwise hold the loop in place for ever.
        if (stream[at] != 0xFF || (stream[at + 1] & 0xF0) != 0xF0 || length < 7 || at + length > stream.size()) {
            break;
        }
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

Bytes WrapPackets(const std::string &codec, const std::vector<ClipPacket> &packets,
                  std::optional<std::pair<uint32_t, uint8_t>> rateBlock) {
    Bytes out;
    for (const ClipPacket &packet : packets) {
        PacketWriter builder;
        builder.Codec(codec).At(packet.utcMilliseconds, zorvel::writer::TimeStamping{}).PayloadView(packet.payload);
        if (!packet.frameSizes.empty()) {
            builder.Frames(packet.frameSizes);
        }
        if (rateBlock) {
            builder.RateBlock(rateBlock->first, rateBlock->second);
        }
        builder.AppendTo(out);
    }
    return out;
}

Bytes CameraRecording(const std::string &work) {
    const std::string video = work + "/camera.h264", audio = work + "/camera.ulaw";
    if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "4", "-c:v", "libx264", "-preset",
                 "veryfast", "-crf", "32", "-pix_fmt", "yuv420p", "-g", "20", "-bf", "0", "-threads", "1", "-bsf:v",
                 "h264_metadata=aud=insert", "-f", "h264"},
                video) ||
        !Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:beep_factor=4", "-t", "4", "-c:a",
                 "pcm_mulaw", "-f", "mulaw"},
                audio)) {
        return {};
    }
    const std::vector<Bytes> frames = SplitAccessUnits(ReadBytes(video), false);
    const Bytes samples = ReadBytes(audio);
    if (frames.empty() || samples.empty()) {
        return {};
    }
    struct Timed {
        int64_t at;
        Bytes bytes;
    };
    std::vector<Timed> packets;
    std::vector<ClipPacket> one(1);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The clip is encoded without B-frames, so its frames lie in display order and the index
        // gives the time: frame 7 is at 700 ms.
        one[0] = {frames[i], {}, kCameraStartMilliseconds + static_cast<int64_t>(i) * 100};
        packets.push_back({one[0].utcMilliseconds, WrapPackets("h264", one)});
    }
    // 40 ms a packet: two frames of 160 samples.
    for (size_t at = 0; at + 320 <= samples.size(); at += 320) {
        // One byte is one sample, eight to the millisecond, so offset 640 is at 80 ms. A remainder
        // under 320 bytes is dropped.
        one[0] = {Bytes(samples.begin() + static_cast<std::ptrdiff_t>(at),
                        samples.begin() + static_cast<std::ptrdiff_t>(at + 320)),
                  {160, 160},
                  kCameraStartMilliseconds + static_cast<int64_t>(at / 8)};
        packets.push_back({one[0].utcMilliseconds, WrapPackets("G711", one)});
    }
    const int64_t documentTimes[] = {500, 1700, 3100};
    for (size_t i = 0; i < std::size(documentTimes); ++i) {
        const std::string text = "<?xml version=\"1.0\"?><event><motion window=\"" + std::to_string(i + 1) +
                                 "\" alert=\"true\"/></event>";
        one[0] = {Bytes(text.begin(), text.end()), {}, kCameraStartMilliseconds + documentTimes[i]};
        packets.push_back({one[0].utcMilliseconds, WrapPackets("metx", one)});
    }
    // Stable, so packets of equal time keep the order they were added in: at 500 ms frame 5 stays
    // ahead of the first document.
    std::stable_sort(packets.begin(), packets.end(), [](const Timed &a, const Timed &b) { return a.at < b.at; });
    Bytes out;
    for (const Timed &packet : packets) {
        out.insert(out.end(), packet.bytes.begin(), packet.bytes.end());
    }
    return out;
}

}  // namespace zorvel::samples
