// zorvel-export: writes the video and audio of recorded camera packets into
// a file a player opens.
//
// Exit status: 0 when the export is whole; 1 when an input held damage
// (malformed packets, skipped bytes, a truncated end) or payloads were
// refused, or not one frame could go into the output; 2 for a usage error,
// an input that cannot be read, an output that cannot be written, or a codec
// the output's form cannot hold; 2 also when memory runs out or anything
// else fails on the way (never an abort). A stop signal ends the export as
// the end of its input would.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <zorvel.h>

#include "choice_options.h"
#include "export_fault.h"
#include "export_run.h"
#include "output_forms.h"
#include "version_text.h"

namespace {

// Builds the list of forms for the help text, one line a form. A form with extension .x that holds
// h264 and aac and converts G711 gives "  .x: h264, aac; G711 as AAC". Every line ends in a
// newline, so the text appended after the list starts on its own line.
std::string FormsText() {
    std::string text;
    for (const zorvel::exporter::OutputForm &form : zorvel::exporter::OutputForms()) {
        std::string codecs;
        for (uint32_t codec : form.codecs) {
            std::string name = Zorvel_CodecName(codec);
            // For "aac " the last character that is not a space is at 2, so erasing starts at 3. A
            // name of spaces only gives npos, and npos + 1 wraps to 0, which empties the name
            // instead of throwing.
            name.erase(name.find_last_not_of(' ') + 1);  // "aac " reads as aac in a list
            codecs += (codecs.empty() ? "" : ", ") + name;
        }
        std::string converted;
        // Each form is asked with the automatic choice, because that is what an export without
        // --audio uses. The help therefore shows the default behaviour, not that of --audio copy.
        for (uint32_t codec : {uint32_t{CodecG711}, uint32_t{CodecPcma}, uint32_t{CodecG726}}) {
            if (form.ConvertsToAac(codec, zorvel::exporter::AudioChoice::automatic)) {
                converted += (converted.empty() ? "" : ", ") + std::string(Zorvel_CodecName(codec));
            }
        }
        // A form that converts nothing gets no "as AAC" part. The semicolon sets the converted
        // codecs apart from those the form holds as they are.
        if (!converted.empty()) {
            codecs += "; " + converted + " as AAC";
        }
        text += "  " + std::string(form.extension) + (form.elementary ? " (one track): " : ": ") + codecs + "\n";
    }
    return text;
}

// The compiler joins these literals into one string, so a piece that breaks inside a sentence has
// to end with its own space, and only "\n" starts a new paragraph. The limits named here, such as
// 10 seconds or 8 MiB, are plain text that no constant feeds: whoever changes such a limit in the
// code has to change the sentence too.
constexpr const char *kPayloads =
    "Payloads are taken as cameras send them: a video packet is one frame (h264 and h265 an Annex B byte "
    "stream, or NAL units behind 4-byte lengths, turned into Annex B; jpeg one JPEG image; mp4v and h263 "
    "their elementary stream); an audio packet holds the frames whose sizes its audio block gives (aac raw "
    "or with ADTS headers; G711, PCMA and G726 samples, G726 at 32 kbit/s and, without a rate block, 8000 Hz; SAMR and GAMR AMR-NB frames with "
    "their table-of-contents byte). Codec parameters come from the stream: H.264/H.265 parameter sets and "
    "the MPEG-4 configuration from the first key frame, the AAC configuration from the ADTS header or the "
    "packet's sample rate and channels.\n"
    "Audio: in .mp4, G711, PCMA and G726 go in as AAC (libavcodec's encoder, at their rate when AAC has it, "
    "else the next rate above; a line on standard error says so); so does G726 in .mov, which holds G711 and "
    "PCMA as they are. --audio copy puts audio in only as it came and refuses a codec the form cannot hold.\n"
    "Times: each frame at its packet's UTC time with milliseconds (daylight saving of the host's zone as of "
    "the packet's date), from the file's first frame; the file's creation time is that frame's; gaps stay "
    "gaps; audio frames of one packet follow each other at their frame duration. Frames of equal time in a "
    "track (a clock that stamps whole seconds) are all kept, spread to the next time when that is at most a "
    "second later, else at the track's measured frame duration (40 ms before one is measured); a packet "
    "a little before the one before it is taken at that one's time. A packet whose time stands more than "
    "10 seconds off from its neighbours, which agree with each other (one packet dated 2106 among packets "
    "of 2023), has a damaged time: its media is kept at the time halfway between its neighbours, and it is "
    "reported as damage (exit 1). A clock step, after which the packets go on from the new time, is kept "
    "as a step: forward a gap (at most 6 hours in .mp4 and .mov and 24 hours in .ts, the longest their "
    "times hold: a longer one is shortened to that, and a line says so), back the track goes on right after "
    "its last frame; with --segment-time a new "
    "segment starts at the step. Video frames before a track's first key frame that stood are left out and "
    "counted (a key frame whose packet turns out damaged, or whose picture size cannot be read, does not start a track). Damaged, skipped and "
    "truncated packets and refused payloads are reported with their offsets on standard error; no frame is "
    "left out with exit 0.\n"
    "B-frames: H.264, H.265 and MPEG-4 part 2 video may come as cameras with B-frames send it: in decode "
    "order, each packet at its frame's presentation (capture) time. A frame that is not a key frame, whose "
    "time is before the newest time of its track, is a reordered frame and keeps its own time when it goes "
    "back from that newest time by at most 8 frame steps and at most a second, and falls into a hole among "
    "the times of the track's last 64 frames: no frame has its time, one is before it, and it lies half a "
    "frame step or more (less a millisecond) from the times on both sides. The frame step is the smallest "
    "distance between neighbouring times among those frames (while there are only two, their distance in "
    "9 steps). Any other time that goes back follows the rules above: a packet a little early lands within "
    "half a step of the one before it or where a frame is; a clock set back goes back further; they look "
    "past reordered frames to the frames around them (a damaged time goes halfway between those). A time more "
    "than 10 seconds after the newest (damaged, or a clock step) is passed over, and a key frame after a "
    "step starts the times again. Such a track is written with decode times, each the smallest of the last "
    "depth + 1 frame times, its reorder depth measured over the frames held before the file's tracks are "
    "set; a frame that goes back further later is shown right after the decode time before it.\n"
    "Reading: the inputs are read as they come (files, pipes, sockets, standard input) and the frames are "
    "written as their packets are decided, interleaved by time within a few seconds of packet time (and at "
    "most 8 MiB); memory stays the same whatever the input's length. An input that is not a regular file, "
    "or a followed one, is live: .mp4 and .mov are then written in fragments, frames are out within a second "
    "of packet time, and the file is flushed every quarter second of packet time. The file's tracks are set "
    "once every track seen has started and half a second of packet time has come in (four seconds from a "
    "file; at most ten seconds while a video track waits for its first key frame): a track first seen after "
    "that is left out and reported (exit 1), and with --segment-time joins from the next segment on.\n"
    "Stopping: SIGINT, SIGTERM and SIGHUP end the export as the end of its input would (the frames taken in "
    "are written, the file is finished and named, the exit status is that of an input that ended there, "
    "so a packet the stop cut short is a truncated end) and a line says which signal stopped it; a second signal abandons the export at once and leaves "
    "nothing under the final name. A signal ignored when zorvel-export started (nohup) stays ignored.\n"
    "Faults: the first write the output refuses (a full disk, a file-size limit, a closed pipe) ends the "
    "export with one message and exit 2, as does running out of memory; an export in which not one frame "
    "goes into the output leaves no file and exits 1.";

// Declares the options, parses them, checks the rules that span several options and hands the
// result to RunExport. Usage errors are dealt with here and become a return value; other
// exceptions pass through to main, which turns them into a message and a status.
int Main(int argc, char **argv) {
    using namespace zorvel;
    // The option declarations below bind to these fields by reference and parse writes into them,
    // so the object has to outlive the parsing.
    exporter::ExportOptions options;
    CLI::App app{"Writes the video and audio of recorded network-camera packets into a file a player opens, "
                 "one track per codec; the output's extension picks the form:\n" +
                     FormsText() + kPayloads,
                 "zorvel-export"};
    // A name without dashes makes this a positional argument. Being required, a command line
    // without an input fails in parse, before anything is opened.
    app.add_option("inputs", options.inputs, "files of packets back to back, - for standard input")
        ->required()
        ->type_name("INPUT");
    // Not marked as required, since an export with --documents alone needs no output file. The
    // check after parsing demands one of the two.
    app.add_option("-o,--output", options.output, "the file to write; its extension picks the form")
        ->type_name("OUTPUT");
    app.add_option("--documents", options.documents,
                   "write each metadata document into this folder, as a file named after its packet's UTC "
                   "time (20231114T221320.250Z.xml, .json for metj); a name already taken gets -2, -3, ... "
                   "before the extension, so no document replaces another")
        ->type_name("DIR");
    app.add_flag("--follow", options.follow,
                 "read on at a file's end as it grows, following its name as tail -F does (a file renamed "
                 "away and replaced: the old one to its end, then the new one from its start); end with "
                 "--idle or a signal. A file cut shorter while it is read is an error naming the offset "
                 "(exit 2)");
    // PositiveNumber refuses 0, so waiting without a limit is asked for by leaving the option out.
    // NaN gets its own check because comparisons with it are false, which can let it slip through
    // a range test; in InputBytes::Read it would fail idleSeconds > 0 and so mean no limit at all.
    app.add_option("--idle", options.idleSeconds,
                   "end the input after this many seconds without a byte (a followed file that does not grow, "
                   "a quiet pipe or socket)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber)
        ->check(zorvel::choices::NotNan());
    // Every value accepted here is above 0, so the segmentSeconds > 0 test after parsing catches
    // each use of the option. NaN would fail that test, which is one more reason to refuse it
    // here.
    app.add_option("--segment-time", options.segmentSeconds,
                   "write a file a segment of about this many seconds, each cut at the first key frame at or "
                   "after its end (all tracks at once) and named as it closes: -o is then a pattern whose "
                   "strftime fields are filled from the UTC time of the segment's first frame "
                   "(-o 'cam-%Y%m%d-%H%M%S.mkv'); a name already there gets -2, -3, ... before its extension")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber)
        ->check(zorvel::choices::NotNan());
    app.add_flag("--fragmented", options.fragmented,
                 "write .mp4 and .mov in fragments (as a live input always is): a file cut short plays up to "
                 "its last fragment");
    app.add_flag("--skip-unsupported", options.skipUnsupported,
                 "leave out codecs the output's form cannot hold, instead of refusing the export");
    // Parsed as a word and turned into an AudioChoice after parsing. The initial value stands when
    // the option is not given, so it has to be the documented default.
    std::string audio = "auto";
    // IsMember refuses any other word, which lets the conversion below compare with "copy" alone.
    // The empty description keeps the help from listing the allowed words a second time beside the
    // type name.
    app.add_option("--audio", audio,
                   "auto: G711, PCMA and G726 that .mp4 or .mov cannot hold go in as AAC (the default); copy: "
                   "audio goes in as it came, and a codec the form cannot hold is refused")
        ->check(CLI::IsMember({"auto", "copy"}).description(""))
        ->type_name("auto|copy");
    // Adds further options to the same app, so it has to come before parse, which refuses options
    // it does not know.
    choices::AddPacketChoiceOptions(app, options.filter.choices, "export only");
    // The flag makes parse throw a CLI::Success, so asking for the version ends in the first
    // handler below and needs no input or output.
    app.set_version_flag("--version", zorvel::recording::VersionText());
    try {
        app.parse(argc, argv);
        // A rule over two options, which required() on either one cannot express. Thrown inside
        // the try block, it is printed and answered with the same status as an error that parse
        // finds itself.
        if (options.output.empty() && options.documents.empty()) {
            throw CLI::RequiredError("-o OUTPUT (or --documents DIR)");
        }
        // The check above does not cover this case: --documents DIR with --segment-time 60 passes
        // it, yet there would be no pattern to name the segments by.
        if (options.segmentSeconds > 0 && options.output.empty()) {
            throw CLI::RequiredError("--segment-time needs -o PATTERN");
        }
    } catch (const CLI::Success &success) {
        // CLI::Success derives from CLI::ParseError, so its handler has to stand first; otherwise
        // asking for help would return the status of a failure. Here exit prints the text and
        // gives 0.
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        // exit is called for its message only. The library's own number is dropped, because
        // callers are promised a small fixed set of statuses.
        app.exit(error);
        return exporter::kExportFailed;
    }
    // IsMember has left only two possible words, so whatever is not "copy" is "auto".
    options.audio = audio == "copy" ? exporter::AudioChoice::copy : exporter::AudioChoice::automatic;
    // A write to a closed pipe or past the file-size limit fails with an
    // error the export reports, instead of killing it.
    std::signal(SIGPIPE, SIG_IGN);
    // With both signals ignored, write returns EPIPE or EFBIG as an ordinary error. This has to be
    // set before RunExport starts to write.
    std::signal(SIGXFSZ, SIG_IGN);
    // The status goes back unchanged. A fault thrown inside leaves through this call and destroys
    // the objects on the way, before main prints its message.
    return exporter::RunExport(options, stderr);
}

}  // namespace

// Every fault that ends the export at once becomes one message and its exit
// status; the output's temporary file goes as the fault unwinds.
int main(int argc, char **argv) {
    using zorvel::exporter::ExportFault;
    // Covers the option parsing and the building of the help text as well as the export. The
    // handlers are also what guarantees the clean-up: for an exception nobody catches, C++ leaves
    // open whether the stack is unwound, and then ~OutputFile might not remove its temporary file.
    try {
        return Main(argc, argv);
    } catch (const ExportFault &fault) {
        std::fprintf(stderr, "zorvel-export: %s: %s\n", fault.name().c_str(), fault.what());
        // The kind "nothing" gives the status for damage, since the inputs could be read but
        // yielded no output. Other kinds count as a failed export.
        return fault.kind() == ExportFault::Kind::nothing ? zorvel::exporter::kExportDamaged
                                                          : zorvel::exporter::kExportFailed;
    } catch (const std::bad_alloc &) {
        // std::bad_alloc derives from std::exception, so this handler has to come before the
        // general one to be reached. The message is a fixed text, which needs no string to be
        // built while memory is short.
        std::fputs("zorvel-export: out of memory\n", stderr);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "zorvel-export: %s\n", failure.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no what() to print, so the message can
        // only say that it happened.
        std::fputs("zorvel-export: failed on an unknown exception\n", stderr);
    }
    // The last three handlers fall through to here; the ExportFault handler has already returned
    // its own status.
    return zorvel::exporter::kExportFailed;
}
