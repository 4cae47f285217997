// zorvel-export: writes the video and audio of recorded camera packets into
// a file a player opens.
//
// Exit status: 0 when the export is whole; 1 when an input held damage
// (malformed packets, skipped bytes, a truncated end) or payloads were
// refused; 2 for a usage error, an input that cannot be read, an output
// that cannot be written, or a codec the output's form cannot hold.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <zorvel.h>

#include "choice_options.h"
#include "export_run.h"
#include "output_forms.h"

namespace {

// Builds the help text's list of forms, one line each, from the same table that FormOf searches,
// so a form added there shows up here. The line for .aac reads "  .aac (one track): aac".
std::string FormsText() {
    std::string text;
    for (const zorvel::exporter::OutputForm &form : zorvel::exporter::OutputForms()) {
        std::string codecs;
        for (uint32_t codec : form.codecs) {
            std::string name = Zorvel_CodecName(codec);
            // A name of nothing but spaces gives npos, and npos + 1 wraps to 0, so it is emptied
            // rather than throwing.
            name.erase(name.find_last_not_of(' ') + 1);  // "aac " reads as aac in a list
            codecs += (codecs.empty() ? "" : ", ") + name;
        }
        text += "  " + std::string(form.extension) + (form.elementary ? " (one track): " : ": ") + codecs + "\n";
    }
    return text;
}

// Ends the --help description. It states rules kept by other code, such as CheckVideoPayload and
// SplitAudioPayload, so a change to what they accept or how they count samples has to be repeated
// here.
constexpr const char *kPayloads =
    "Payloads are taken as cameras send them: a video packet is one frame (h264 and h265 an Annex B byte "
    "stream, or NAL units behind 4-byte lengths, turned into Annex B; jpeg one JPEG image; mp4v and h263 "
    "their elementary stream); an audio packet holds the frames whose sizes its audio block gives (aac raw "
    "or with ADTS headers; G711, PCMA and G726 samples, G726 at 32 kbit/s and, without a rate block, 8000 Hz; SAMR and GAMR AMR-NB frames with "
    "their table-of-contents byte). Codec parameters come from the stream: H.264/H.265 parameter sets and "
    "the MPEG-4 configuration from the first key frame, the AAC configuration from the ADTS header or the "
    "packet's sample rate and channels.\n"
    "Times: each frame at its packet's UTC time with milliseconds (daylight saving of the host's zone as of "
    "the packet's date), from the first exported packet; the file's creation time is that packet's; gaps "
    "stay gaps; audio frames of one packet follow each other at their frame duration. A packet whose time "
    "runs backwards in its track, and video frames before a track's first key frame, are left out and "
    "counted. Damaged, skipped and truncated packets and refused payloads are reported with their offsets "
    "on standard error.";

}  // namespace

// Binds the command line to one ExportOptions and hands it to RunExport, whose result is the exit
// status. Parsing problems end here, before RunExport is called.
int main(int argc, char **argv) {
    using namespace zorvel;
    // The options registered below keep references into this object and fill it during parse, so
    // it has to live at least until then.
    exporter::ExportOptions options;
    CLI::App app{"Writes the video and audio of recorded network-camera packets into a file a player opens, "
                 "one track per codec; the output's extension picks the form:\n" +
                     FormsText() + kPayloads,
                 "zorvel-export"};
    app.add_option("inputs", options.inputs, "files of packets back to back, - for standard input")
        ->required()
        ->type_name("INPUT");
    app.add_option("-o,--output", options.output, "the file to write; its extension picks the form")
        ->type_name("OUTPUT");
    app.add_option("--documents", options.documents,
                   "write each metadata document into this folder, as a file named after its packet's UTC "
                   "time (20231114T221320.250Z.xml, .json for metj)")
        ->type_name("DIR");
    app.add_flag("--skip-unsupported", options.skipUnsupported,
                 "leave out codecs the output's form cannot hold, instead of refusing the export");
    choices::AddPacketChoiceOptions(app, options.filter.choices, "export only");
    app.set_version_flag("--version", std::to_string(ZORVEL_VERSION_MAJOR) + "." +
                                          std::to_string(ZORVEL_VERSION_MINOR) + "." +
                                          std::to_string(ZORVEL_VERSION_PATCH));
    try {
        app.parse(argc, argv);
        // Neither option is marked required because either one is enough. The check sits inside
        // the try so that its error is printed the same way as CLI11's own.
        if (options.output.empty() && options.documents.empty()) {
            throw CLI::RequiredError("-o OUTPUT (or --documents DIR)");
        }
    } catch (const CLI::Success &success) {
        // Help and version requests arrive as exceptions too. Success derives from ParseError, so
        // its handler has to come first, or --help would end with the failure status.
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        // exit prints the message; its return value, CLI11's own code for the error, is dropped so
        // that usage errors share one status.
        app.exit(error);
        return exporter::kExportFailed;
    }
    return exporter::RunExport(options, stderr);
}
