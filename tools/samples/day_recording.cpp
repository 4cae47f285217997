/*
 * Streams a made-up day straight to the open file, one packet at a time, so the memory needed does
 * not grow with the length of the day. A short set of video frames is prepared first; the loop
 * then writes for each second a video packet, four audio packets and, every tenth second, a
 * metadata document. The first short write ends the run with false, and closing the file is left
 * to the caller.
 */
#include "day_recording.h"

#include "media_clips.h"

namespace zorvel::samples {

using PacketBuilder = zorvel::writer::PacketWriter;
using zorvel::writer::Window;

bool WriteDayRecording(std::FILE *out, const std::string &work) {
    constexpr uint32_t kStart = 1700000000;
    constexpr uint32_t kSeconds = 24 * 3600;
    // Two minutes of pictures at a frame a second, used again every two minutes.
    std::vector<Bytes> frames;
    const std::string clip = work + "/day.h264";
    if (HaveFfmpeg() &&
        Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=1", "-t", "120", "-c:v", "libx264", "-preset",
                "veryfast", "-crf", "30", "-pix_fmt", "yuv420p", "-g", "60", "-bf", "0", "-threads", "1", "-bsf:v",
                "h264_metadata=aud=insert", "-f", "h264"},
               clip)) {
        frames = SplitAccessUnits(ReadBytes(clip), false);
        std::remove(clip.c_str());
    }
    // Covers a missing ffmpeg, a failed encode and a clip without delimiters alike. The list must
    // not stay empty, as the loop takes second % frames.size().
    if (frames.empty()) {
        frames.assign(1, Bytes(4000, 0xAB));
    }
    const Bytes audio(320, 0x7F);
    auto put = [&](const Bytes &packet) { return std::fwrite(packet.data(), 1, packet.size(), out) == packet.size(); };
    for (uint32_t second = 0; second < kSeconds; ++second) {
        const uint32_t utc = kStart + second;
        // The minute within the hour: second 4200 is minute 70 of the day and so 10 here, where
        // the alert of window 0 begins.
        const uint32_t minute = second / 60 % 60;
        PacketBuilder video;
        video.Codec("h264").UtcTimestamp().Timestamp(utc).Payload(frames[second % frames.size()]);
        if (minute >= 10 && minute < 13) {
            video.Window(0, Window{true, 90, {10, 10, 200, 200}});
        }
        if (minute == 40) {
            video.Window(1, Window{true, 60, {300, 10, 600, 300}});
        }
        if (!put(video.Build())) {
            return false;
        }
        for (uint16_t quarter = 0; quarter < 4; ++quarter) {
            if (!put(PacketBuilder()
                         .Codec("G711")
                         .UtcTimestamp()
                         .Timestamp(utc)
                         .Milliseconds(static_cast<uint16_t>(quarter * 250))
                         .Frames({160, 160})
                         .Payload(audio)
                         .Build())) {
                return false;
            }
        }
        if (second % 10 == 0) {
            const std::string text = "<?xml version=\"1.0\"?><event><motion window=\"1\" state=\"" +
                                     std::string(minute >= 10 && minute < 13 ? "on" : "off") + "\"/></event>";
            // Stamped half a second in but written after the audio packet of 750 ms, so file order
            // and time order differ here.
            if (!put(PacketBuilder()
                         .Codec("metx")
                         .UtcTimestamp()
                         .Timestamp(utc)
                         .Milliseconds(500)
                         .Payload(Bytes(text.begin(), text.end()))
                         .Build())) {
                return false;
            }
        }
    }
    // Output that is still buffered may fail only now, on a full disk for instance.
    return std::fflush(out) == 0;
}

}  // namespace zorvel::samples
