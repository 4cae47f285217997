// zorvel-inspect: prints what a recorded stream of camera packets holds.
//
// Exit status: 0 when every packet decoded; 1 when an input held a malformed
// packet or ended inside one; 2 for a usage error or an input that cannot be
// opened or read.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <zorvel.h>

#include "fact_names.h"
#include "packet_facts.h"
#include "packet_report.h"
#include "packet_stream.h"
#include "progress_line.h"
#include "stream_summary.h"
#include "timeline.h"

namespace zorvel::inspect {
namespace {

enum class Format { Json, Text };

struct Options {
    std::vector<std::string> inputs;
    Format format = Format::Json;
    bool tlv = false;
    bool summary = false;
    // Run turns both durations into whole milliseconds.
    double pauseSeconds = 2.0;
    double timelineSeconds = 0.0;  // 0: no timeline
    // Either option replaces the line per packet with totals.
    bool Totals() const { return summary || timelineSeconds > 0; }
};

// One instance serves the whole run: Run creates it and each input adds to it, so the figures
// cover all inputs together.
struct Totals {
    StreamSummary summary;
    Timeline timeline;
};

// What the totals need of one packet, from its decode.
PacketFacts FactsOf(const Packet &packet, const DecodedPacket &decoded) {
    // Malformed packets come through here as well, so the status and the raw prefix travel with
    // the record.
    return PacketFactsOf(packet.offset, packet.size(), packet.prefix.data(), packet.prefixSize, decoded.status,
                         decoded.record);
}

// Listed from mildest to gravest. Worse compares the values, so a new outcome must take its place
// in that order.
enum class Outcome { Clean, BadInput, Failed };

Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// The size is passed along, so a zero byte inside the text would not cut it short. The text may
// stay in the buffer of stdout until a flush.
void Emit(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The indent of -1 keeps the object on one line, which makes the newline a reliable separator
// between objects.
std::string Line(const Json &object) {
    // Codes and errors are escaped ASCII already; replace guards the rest.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Reads one input to its end, printing each packet or adding it to the totals. Trouble is reported
// here and returned as an outcome, so the caller can go on with the next input.
Outcome InspectInput(uint32_t ordinal, const std::string &input, const Options &options, Totals &totals) {
    const bool standardInput = input == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // An input that cannot be opened returns before StartInput, so the summary is never told of
    // it.
    if (fd < 0) {
        std::fprintf(stderr, "zorvel-inspect: %s: %s\n", input.c_str(), std::strerror(errno));
        return Outcome::Failed;
    }
    // Stays empty for a pipe or terminal, whose length is not known ahead; the progress line is
    // then given no total.
    std::optional<uint64_t> size;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        size = static_cast<uint64_t>(status.st_size);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    Outcome outcome = Outcome::Clean;
    {
        const std::string name = standardInput ? "standard input" : input;
        totals.summary.StartInput(ordinal, name);
        ProgressLine progress(name, size);
        PacketStream stream(fd);
        // Reused for each packet. Decode leaves the record pointing into its prefix, so a decoded
        // packet must be finished with before the next call to Next.
        Packet packet;
        for (;;) {
            const PacketStream::Result result = stream.Next(packet);
            if (result == PacketStream::Result::End) {
                break;
            }
            // Packets read before the error have already been printed or counted and stay so.
            // errno has to be read before another call can change it.
            if (result == PacketStream::Result::ReadError) {
                std::fprintf(stderr, "zorvel-inspect: %s: %s\n", name.c_str(), std::strerror(errno));
                outcome = Outcome::Failed;
                break;
            }
            if (result == PacketStream::Result::Truncated) {
                std::fflush(stdout);  // every whole packet before it comes first
                std::fprintf(stderr,
                             "zorvel-inspect: %s: truncated packet at offset %llu: %llu bytes missing\n",
                             name.c_str(), static_cast<unsigned long long>(stream.truncatedOffset()),
                             static_cast<unsigned long long>(stream.missingBytes()));
                // What was read past the start of the cut packet: with the packet at offset 1000
                // and 1300 bytes read, 300 are present.
                const uint64_t present = stream.bytesRead() - stream.truncatedOffset();
                totals.summary.AddTruncated(TruncatedEnd{stream.truncatedOffset(), present, stream.missingBytes()});
                outcome = Worse(outcome, Outcome::BadInput);
                break;
            }
            DecodedPacket decoded = Decode(packet);
            // A refused packet does not end the loop. It lowers the outcome, then is counted or
            // printed as an error line like the others.
            if (decoded.status != ZORVEL_OK) {
                outcome = Worse(outcome, Outcome::BadInput);
            }
            // Both totals get the packet whichever option was given; Run prints just those asked
            // for.
            if (options.Totals()) {
                const PacketFacts facts = FactsOf(packet, decoded);
                totals.summary.AddPacket(facts);
                totals.timeline.AddPacket(facts);
            } else {
                Json line = PacketJson(packet, decoded, options.tlv);
                // With a single input the name would be the same on each line, so it is left out.
                if (options.inputs.size() > 1) {
                    line["input"] = name;
                }
                // Text is made from the same JSON object, so a key added to the line reaches both
                // formats.
                Emit(options.format == Format::Json ? Line(line) : PacketText(line));
            }
            progress.Update(stream.bytesRead());
        }
    }
    // The block above has ended, so the stream and the progress line are gone before their
    // descriptor is closed. Standard input was not opened here and stays open.
    if (!standardInput) {
        ::close(fd);
    }
    return outcome;
}

// Parses the command line, runs the inputs in the order given, then prints the totals asked for
// and turns the worst outcome into the exit status.
int Run(int argc, char **argv) {
    Options options;
    CLI::App app{"Prints what a recorded stream of network-camera packets holds: each packet's "
                 "header, time zone, motion windows, audio block, TLV elements and polygons.\n"
                 "Inputs are files of packets back to back (a 4-byte big-endian length word, then "
                 "that many bytes), or - for standard input.",
                 "zorvel-inspect"};
    app.add_option("inputs", options.inputs, "files of packets, - for standard input (the default)");
    app.add_flag("--tlv", options.tlv, "also list every TLV element of a video packet");
    // The transformer maps the word to the enum value and rejects other words as a usage error;
    // JSON in capitals is accepted too.
    app.add_option("--format", options.format, "json: one JSON object per line (default); text")
        ->transform(CLI::CheckedTransformer(std::map<std::string, Format>{{"json", Format::Json},
                                                                          {"text", Format::Text}},
                                            CLI::ignore_case));
    app.add_flag("--summary", options.summary,
                 "print only totals: earliest and latest UTC time; packets, bytes, packets/s and "
                 "bits/s per class and codec; alerts (motion windows, polygons, temperature, digital "
                 "outputs); pauses; damage (malformed packets by reason, skipped bytes, truncated ends)");
    app.add_option("--pause", options.pauseSeconds,
                   "with --summary: a gap longer than SECONDS between consecutive packets of one "
                   "class is a pause (default 2; fractions allowed)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 4294967295.0));
    // The lower limit is one millisecond, so a given value cannot round to 0, which stands for no
    // timeline.
    app.add_option("--timeline", options.timelineSeconds,
                   "print one line per interval of SECONDS of UTC time (from 0.001; intervals start at "
                   "multiples of SECONDS since 1970): its start, packets and bytes per class, video "
                   "frames, alerts of each kind, malformed packets; intervals without packets are left "
                   "out; before the summary line when both are asked for")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.001, 4294967295.0));
    app.set_version_flag("--version", std::to_string(ZORVEL_VERSION_MAJOR) + "." +
                                          std::to_string(ZORVEL_VERSION_MINOR) + "." +
                                          std::to_string(ZORVEL_VERSION_PATCH));
    // CLI11 reports --help and --version by throwing Success, which derives from ParseError, so it
    // has to be caught first.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &success) {
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        // The exit call prints the message; its own return value is dropped because this program
        // reports usage errors as 2.
        app.exit(error);
        return 2;
    }
    if (options.inputs.empty()) {
        options.inputs.push_back("-");
    }

    // Static because stdout goes on using the buffer after Run returns, until the flush at process
    // exit. It must be installed before anything is written to stdout.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    // Rounded to the nearest millisecond: 0.25 seconds becomes 250. The largest value allowed,
    // times 1000, still fits in 64 bits.
    Totals totals{StreamSummary(std::llround(options.pauseSeconds * 1000)),
                  Timeline(std::llround(options.timelineSeconds * 1000))};
    Outcome outcome = Outcome::Clean;
    // A failed input does not stop the run; its outcome is kept while later inputs are still read.
    for (uint32_t ordinal = 0; ordinal < options.inputs.size(); ++ordinal) {
        outcome = Worse(outcome, InspectInput(ordinal, options.inputs[ordinal], options, totals));
    }
    if (options.timelineSeconds > 0) {
        if (options.format == Format::Json) {
            for (const Json &line : totals.timeline.Lines()) {
                Emit(Line(line));
            }
        } else {
            Emit(totals.timeline.Text());
        }
    }
    if (options.summary) {
        Emit(options.format == Format::Json ? Line(totals.summary.ToJson()) : totals.summary.ToText());
    }
    // With a buffer this large, a full disk or closed pipe may show up only at this flush. It then
    // overrides the outcome of the inputs, since the output is incomplete.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zorvel-inspect: standard output: %s\n", std::strerror(errno));
        return 2;
    }
    switch (outcome) {
        case Outcome::Clean: return 0;
        case Outcome::BadInput: return 1;
        case Outcome::Failed: return 2;
    }
    // Reached only if the outcome held none of the enumerators.
    return 2;
}

}  // namespace
}  // namespace zorvel::inspect

int main(int argc, char **argv) { return zorvel::inspect::Run(argc, argv); }
