// zorvel-export: writes the video and audio of recorded camera packets into
// a file a player opens.
//
// Exit status: 0 when the export is whole; 1 when an input held damage
// (malformed packets, skipped bytes, a truncated end) or payloads were
// refused, or not one frame could go into the output; 2 for a usage error, an input that cannot be read, an output
// that cannot be written, or a codec the output's form cannot hold; 2 also
// when memory runs out or anything else fails on the way (never an abort).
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

namespace {

std::string FormsText() {
    std::string text;
    for (const zorvel::exporter::OutputForm &form : zorvel::exporter::OutputForms()) {
        std::string codecs;
        for (uint32_t codec : form.codecs) {
            std::string name = Zorvel_CodecName(codec);
            name.erase(name.find_last_not_of(' ') + 1);  // "aac " reads as aac in a list
            codecs += (codecs.empty() ? "" : ", ") + name;
        }
        std::string converted;
        for (uint32_t codec : {uint32_t{CodecG711}, uint32_t{CodecPcma}, uint32_t{CodecG726}}) {
            if (form.ConvertsToAac(codec, zorvel::exporter::AudioChoice::automatic)) {
                converted += (converted.empty() ? "" : ", ") + std::string(Zorvel_CodecName(codec));
            }
        }
        if (!converted.empty()) {
            codecs += "; " + converted + " as AAC";
        }
        text += "  " + std::string(form.extension) + (form.elementary ? " (one track): " : ": ") + codecs + "\n";
    }
    return text;
}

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
    "the packet's date), from the first exported packet; the file's creation time is that packet's; gaps "
    "stay gaps; audio frames of one packet follow each other at their frame duration. A packet whose time "
    "runs backwards in its track, and video frames before a track's first key frame, are left out and "
    "counted. Damaged, skipped and truncated packets and refused payloads are reported with their offsets "
    "on standard error.\n"
    "Faults: the first write the output refuses (a full disk, a file-size limit, a closed pipe) ends the "
    "export with one message and exit 2, as does running out of memory; an export in which not one frame "
    "goes into the output leaves no file and exits 1.";

int Main(int argc, char **argv) {
    using namespace zorvel;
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
                   "time (20231114T221320.250Z.xml, .json for metj); a name already taken gets -2, -3, ... "
                   "before the extension, so no document replaces another")
        ->type_name("DIR");
    app.add_flag("--skip-unsupported", options.skipUnsupported,
                 "leave out codecs the output's form cannot hold, instead of refusing the export");
    std::string audio = "auto";
    app.add_option("--audio", audio,
                   "auto: G711, PCMA and G726 that .mp4 or .mov cannot hold go in as AAC (the default); copy: "
                   "audio goes in as it came, and a codec the form cannot hold is refused")
        ->check(CLI::IsMember({"auto", "copy"}).description(""))
        ->type_name("auto|copy");
    choices::AddPacketChoiceOptions(app, options.filter.choices, "export only");
    app.set_version_flag("--version", std::to_string(ZORVEL_VERSION_MAJOR) + "." +
                                          std::to_string(ZORVEL_VERSION_MINOR) + "." +
                                          std::to_string(ZORVEL_VERSION_PATCH));
    try {
        app.parse(argc, argv);
        if (options.output.empty() && options.documents.empty()) {
            throw CLI::RequiredError("-o OUTPUT (or --documents DIR)");
        }
    } catch (const CLI::Success &success) {
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        app.exit(error);
        return exporter::kExportFailed;
    }
    options.audio = audio == "copy" ? exporter::AudioChoice::copy : exporter::AudioChoice::automatic;
    // A write to a closed pipe or past the file-size limit fails with an
    // error the export reports, instead of killing it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return exporter::RunExport(options, stderr);
}

}  // namespace

// Every fault that ends the export at once becomes one message and its exit
// status; the output's temporary file goes as the fault unwinds.
int main(int argc, char **argv) {
    using zorvel::exporter::ExportFault;
    try {
        return Main(argc, argv);
    } catch (const ExportFault &fault) {
        std::fprintf(stderr, "zorvel-export: %s: %s\n", fault.name().c_str(), fault.what());
        return fault.kind() == ExportFault::Kind::nothing ? zorvel::exporter::kExportDamaged
                                                          : zorvel::exporter::kExportFailed;
    } catch (const std::bad_alloc &) {
        std::fputs("zorvel-export: out of memory\n", stderr);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "zorvel-export: %s\n", failure.what());
    } catch (...) {
        std::fputs("zorvel-export: failed on an unknown exception\n", stderr);
    }
    return zorvel::exporter::kExportFailed;
}
