// zorvel-pack: turns media files FFmpeg's libraries demux into a recording
// of camera packets, without transcoding.
//
// Exit status: 0 when every input was packed whole; 1 when an input held
// damage (what FFmpeg read is packed, the rest reported) or a signal stopped
// the run, or when no frame was left to pack (no file is written); 2 for a usage error, an input that cannot be read, a codec no
// packet can carry (without --skip-unsupported), an events script that does
// not match its schema, a packet time the header cannot hold, or an output
// that cannot be written (nothing is left under its name).
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <zorvel.h>

#include "media_packer.h"
#include "pack_options.h"
#include "utc_time.h"
#include "version_text.h"

namespace {

// CLI11 prints this text for --help. The adjacent literals join into one string, so a piece needs
// its own trailing space or newline. It repeats limits that the code sets elsewhere, such as the
// 50 polygons of kMaxPolygonsAPacket, and has to change along with them.
constexpr const char *kDescription =
    "Turns media files that FFmpeg's libraries demux (MP4, Matroska, AVI, MPEG-TS, raw streams, WAV, AMR, ...) "
    "into a recording of camera packets, with no transcoding: each video frame one packet, audio frames "
    "gathered into packets as cameras do.\n"
    "Codecs: video H.264 (h264) and H.265 (h265) as Annex B with the parameter sets in front of each key frame "
    "(FFmpeg's h264_mp4toannexb and hevc_mp4toannexb filters), MJPEG (jpeg, one image a packet), MPEG-4 part 2 "
    "(mp4v, the configuration in front of each key frame) and H.263 (h263); audio AAC (aac , each frame with "
    "its ADTS header, sample rate and channels in the packet), G.711 mu-law (G711) and A-law (PCMA) and G.726 "
    "at 32 kbit/s (G726), cut into 20 ms frames (at least one sample each; a rate whose 20 ms frame is above "
    "65535 bytes, the largest frame size a packet states, no packet can carry), and AMR-NB (SAMR, each frame with its table-of-contents byte). "
    "A track of any other codec stops the run (exit 2) unless --skip-unsupported leaves it out; tracks that are "
    "neither video nor audio are left out, said on standard error. When no frame is left to pack, nothing is "
    "written and the exit status is 1. Every frame is packed: an edit list that "
    "hides frames (an MP4's AAC encoder delay) is not carried.\n"
    "Times: each packet at the start time (--start, else the first input's creation_time tag, else now) plus "
    "its frame's timestamp from the input's first timestamp: a video packet at its frame's presentation time, "
    "as a camera stamps a frame with its capture time, in decode order (with B-frames a packet's time can go "
    "back a few frames, which zorvel-export reads as B-frames), an audio packet at its first frame; "
    "several MEDIA inputs are concatenated in time, each one starting where the one before it ends (its last "
    "frame's end).\n"
    "Events: --events FILE, a JSON script of timed events (schema docs/events-script.schema.json): motion "
    "windows, polygons, temperature alert and digital outputs go into the video packets from \"at\" up to "
    "\"until\" seconds after the start (at most 50 polygons a packet); a \"document\" is one metadata packet "
    "(metx for text, metj for JSON) at \"at\". A script that does not match the schema is refused with the line it fails at (exit 2).\n"
    "Damage: what FFmpeg reads of a damaged file is packed, and its messages and the frames it marks damaged "
    "go to standard error with the file's name (exit 1); a file of a form without an index that is cut "
    "where a frame ends reads as a whole, shorter file. "
    "The recording is written under a temporary name beside OUTPUT and renamed when whole, replacing a file of "
    "that name (through a symbolic link, the file the link names); with -o -, or "
    "into a device or pipe, the packets go out as they are made. SIGINT or SIGTERM stops the reading and "
    "writes what was read (exit 1), a second one ends the tool at once, leaving nothing.";

}  // namespace

// Fills a PackOptions from the command line and hands it to RunPack, which does the packing. CLI11
// writes most options straight into the struct; the start time and the zone arrive as text and are
// converted after the parse. A bad argument ends the program before RunPack is called.
int main(int argc, char **argv) {
    using namespace zorvel::pack;
    PackOptions options;
    // Held as text because CLI11 cannot convert them itself. An empty start means the option was
    // not given, and the default "utc" goes through the same ParseZoneChoice as a typed zone.
    std::string start, zone = "utc";
    CLI::App app{kDescription, "zorvel-pack"};
    // A vector option takes several values and keeps their order, which decides the order in time.
    app.add_option("inputs", options.inputs, "media files, concatenated in time in the order given; - for standard input")
        ->required()
        ->type_name("MEDIA");
    app.add_option("-o,--output", options.output, "the recording to write, - for standard output")
        ->required()
        ->type_name("RECORDING");
    // The upper end is 4294967295 seconds after the epoch, the largest unsigned 32-bit count. No
    // test against this range stands in main.
    app.add_option("--start", start,
                   "the recording's start, ISO 8601 UTC (2023-11-14T22:13:20.250Z); default: the first input's "
                   "creation_time tag, else now. Every packet's time, as --time-zone writes it, must lie from "
                   "1970-01-01T00:00:00 to 2106-02-07T06:28:15, the times a packet's header holds; the run is "
                   "refused (exit 2) otherwise")
        ->type_name("TIME");
    app.add_option("--time-zone", zone,
                   "how packets carry their time: utc (UTC timestamps, the default); host (local time of this "
                   "host's TZ, no zone in the packet: readers apply their own host's zone); +HH:MM or -HH:MM "
                   "(local time of that standard offset, written into the packet with its settled flag), "
                   "/dst after it for summer time (local time one hour ahead, daylight-saving bit set)")
        ->type_name("ZONE");
    // The range check applies to a value that was typed. Without the option the member keeps the
    // default set in PackOptions, so the "default 2" in this text has to agree with that.
    app.add_option("--audio-frames", options.audioFrames,
                   "audio frames in one packet (20 ms frames of G.711 and G.726, 1024-sample AAC frames, 20 ms AMR "
                   "frames); default 2")
        ->check(CLI::Range(1, 255))
        ->type_name("N");
    // Just the path is stored here; a fault inside the script is not a parse error of the command
    // line.
    app.add_option("--events", options.eventsFile, "a JSON script of timed alerts and metadata documents")
        ->type_name("FILE");
    app.add_flag("--skip-unsupported", options.skipUnsupported,
                 "leave out tracks of a codec no packet can carry, instead of refusing the run");
    // Like --help, this flag makes the parse throw a CLI::Success, so the program prints the text
    // and ends without packing.
    app.set_version_flag("--version", zorvel::recording::VersionText());
    // The conversions stand inside the try block too, so the errors thrown by hand below get the
    // same printing and exit status as those CLI11 finds.
    try {
        app.parse(argc, argv);
        // Without --start, startMilliseconds stays as PackOptions sets it.
        if (!start.empty()) {
            const auto instant = zorvel::choices::ParseUtcInstant(start);
            if (!instant) {
                // CLI11 puts the option's name in front of the message. The type derives from
                // CLI::ParseError, so the second handler takes it.
                throw CLI::ValidationError("--start", "not an ISO 8601 time: " + start);
            }
            options.startMilliseconds = instant->milliseconds;
        }
        // Converted after the start time, so when both are wrong the message is about --start.
        const auto choice = ParseZoneChoice(zone);
        if (!choice) {
            throw CLI::ValidationError("--time-zone",
                                       "takes utc, host, or +HH:MM / -HH:MM in quarter hours from -12:00 to "
                                       "+19:45, with /dst for summer time: " + zone);
        }
        options.zone = *choice;
    } catch (const CLI::Success &success) {
        // This handler has to come first: CLI::Success derives from CLI::ParseError, and in the
        // other order --help and --version would end with kPackFailed. Here exit prints the text
        // and returns 0.
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        // Called for the message it prints. CLI11's own code, which differs by kind of error, is
        // dropped so that a usage error gives the one documented status.
        app.exit(error);
        return kPackFailed;
    }
    // Messages go to standard error because with "-o -" standard output carries the recording
    // itself. The result becomes the exit status.
    return RunPack(options, stderr);
}
