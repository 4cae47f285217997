// Writes tracks into a file through FFmpeg's muxers: the only code that
// talks to libavformat (and, with AacConversion, to libavcodec's coders).
// Packets are handed over in the order they go into the file (the caller
// interleaves them by time) and are not copied when the muxer takes them as
// they are.
//
// Faults that end the export whatever loop drives the muxer are thrown as
// ExportFault: the first write the output refuses (disk full, file-size
// limit, a closed pipe), and a file finished without one frame in it. Out of
// memory in FFmpeg is thrown as std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "output_forms.h"

namespace zorvel::exporter {

struct TrackSetup {
    uint32_t codecType = 0;  // a CodecType value
    bool video = false;
    // Video: the track's first key frame (Annex B for H.264 and H.265): its
    // parameter sets become the track's codec parameters, its picture size
    // the track's.
    std::vector<uint8_t> firstKeyFrame;
    // Audio.
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    std::vector<uint8_t> aacConfig;  // AudioSpecificConfig
    // Video: how many places frames go back from decode to presentation
    // order (B-frames), 0 for none.
    int videoDelay = 0;
};

// How a file is written, beyond its form.
struct MuxerOptions {
    // .mp4 and .mov as fragments (an empty movie box first, then a fragment
    // from each key frame and at each Flush), so that a file cut short
    // still plays up to its last fragment.
    bool fragmented = false;
};

class FfmpegMuxer {
public:
    // Opens `path` (which exists and is empty, or is a device or named pipe)
    // for writing in `form`, one of OutputForms(). Messages name it as
    // OutputFile::OutputOf does.
    static std::unique_ptr<FfmpegMuxer> Open(const OutputForm &form, const std::string &path, std::string &error);
    static std::unique_ptr<FfmpegMuxer> Open(const OutputForm &form, const std::string &path,
                                             const MuxerOptions &options, std::string &error);
    ~FfmpegMuxer();
    // Whether a video track can be set up from this key frame (Annex B for
    // H.264 and H.265): its picture size can be read from it.
    static bool PictureSizeKnown(uint32_t codecType, std::span<const uint8_t> keyFrame);

    // Adds a track: its time base is 1/1000 s for video, 1/sampleRate for
    // audio. Returns its index, or -1 with `error` set. In .mp4 and .mov,
    // H.265 is tagged hvc1, the tag players take. Audio the form cannot hold
    // but converts (OutputForm::ConvertsToAac) is written as AAC; its frames
    // are still handed over as they came, times in 1/sampleRate.
    int AddTrack(const TrackSetup &setup, std::string &error);
    // Writes the header; `creationMilliseconds`: UTC time of the first packet.
    bool Start(int64_t creationMilliseconds, std::string &error);
    // One frame of a track, times in the track's time base. False with
    // `error` when the muxer refuses it; the file goes on. Throws
    // ExportFault when the output cannot be written.
    bool Write(int track, std::span<const uint8_t> frame, int64_t pts, int64_t duration, bool key,
               std::string &error);
    // The same with the frame's decode time (frames handed over in decode
    // order; a converted audio frame's is its pts).
    bool Write(int track, std::span<const uint8_t> frame, int64_t pts, int64_t dts, int64_t duration, bool key,
               std::string &error);
    // Hands what the muxer holds to the file: the open cluster, fragment
    // or packets go out, and the file's bytes are written. Throws
    // ExportFault (output) on a write error.
    bool Flush(std::string &error);
    // Writes the trailer and closes the file. Throws ExportFault (nothing)
    // when no frame went in, and ExportFault (output) on a write error.
    bool Finish(std::string &error);

private:
    FfmpegMuxer() = default;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zorvel::exporter
