// zorvel-inspect: prints what a recorded or live stream of camera packets holds.
//
// Exit status: 0 when every packet decoded; 1 when an input held damage of
// any kind (a malformed or damaged packet, bytes that had to be skipped, an
// end inside a packet), shown or not; 2 for a usage error, an input that
// cannot be opened or read, a file cut shorter while it was read, or output
// that cannot be written.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <zorvel.h>

#include "choice_options.h"
#include "event_handler.h"
#include "inspect_options.h"
#include "report_run.h"
#include "stop_signals.h"
#include "stream_input.h"
#include "stream_summary.h"
#include "timeline.h"
#include "version_text.h"

namespace zorvel::inspect {
namespace {

// The result of fwrite is not looked at here: a failed write leaves stdout's error flag set, and
// Run tests that flag once at its end.
void Emit(const std::string &text) {
    const recording::WritesHeld held;
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// An indent of -1 keeps the whole object on one line, so one call makes one line of output. With
// the replace handler, invalid UTF-8 in a string becomes U+FFFD, where the default handler would
// throw.
std::string Line(const Json &object) {
    // Codes and errors are escaped ASCII already; replace guards the rest.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// "64M", "1G", "4096": bytes, with an optional K, M or G (powers of 1024).
std::string ReadSize(const std::string &text, uint64_t &out) {
    // Set by stoull to the index of the first character after the digits; for "64M" that is 2,
    // which leaves "M" as the unit.
    size_t used = 0;
    unsigned long long value = 0;
    if (text.find('-') != std::string::npos) {
        return "not a size: " + text;  // the conversion would take "-1" for the largest one
    }
    try {
        // Throws when the text does not start with a number, and when the number does not fit 64
        // bits. Both end in the same message as an unknown unit.
        value = std::stoull(text, &used);
    } catch (const std::exception &) {
        return "not a size: " + text;
    }
    const std::string unit = text.substr(used);
    // The match is exact: "k" is taken as well as "K", but "m" and "KB" are not in the table and
    // are refused. The empty unit means plain bytes.
    const std::map<std::string, int> shifts = {{"", 0},  {"K", 10},   {"M", 20},   {"G", 30},
                                               {"k", 10}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30}};
    const auto shift = shifts.find(unit);
    // Compares before shifting, since the shift would silently drop high bits. For "G" the limit
    // is 2^34 - 1, so 17179869183G is accepted and 17179869184G, which would come out as 0, is
    // refused.
    if (shift == shifts.end() || value > (~0ull >> shift->second)) {
        return "not a size: " + text;
    }
    // Written before the minimum is checked, so a caller must go by the returned text: only an
    // empty one means that the size was accepted.
    out = uint64_t{value} << shift->second;
    if (out < 20) {
        return "a packet holds at least 20 bytes: " + text;
    }
    return "";
}

// A message on standard error, after every line written before it.
void Complain(const std::string &message) {
    const recording::WritesHeld held;
    // Run gives stdout a full buffer while stderr is not held back that way, so without this flush
    // a message could appear ahead of packet lines emitted before it.
    std::fflush(stdout);
    std::fprintf(stderr, "zorvel-inspect: %s\n", message.c_str());
}

// What the totals pass took of one input, for the report's pass.
struct Taken {
    // The size at open when the file was decoded in pieces, otherwise the offset the stream had
    // reached after its pass. Stays 0 for an input that could not be opened or was never reached.
    uint64_t bytes = 0;
    bool cutShort = false;  // a file cut shorter while it was read
};

// Opens one input, runs it through the pieces pass or the stream pass, and returns how it went.
// Both passes are handed the run's totals and the stop flag, so results build up across calls and
// inputs must be taken in order. An input that cannot be opened returns Failed with `taken`
// untouched.
Outcome InspectInput(uint32_t ordinal, const std::string &input, const InspectOptions &options, Totals &totals,
                     bool &stopped, Taken &taken) {
    const bool standardInput = input == "-";
    InputName name{ordinal, standardInput ? "standard input" : input, nullptr};
    if (options.inputs.size() > 1) {
        // The tag points into this same object, so `name` has to stay alive and in place while the
        // pass uses it. With a single input the tag stays null and lines carry no input name.
        name.tag = &name.name;
    }
    recording::LiveInputOptions live;
    live.follow = options.follow;
    live.idleSeconds = options.idleSeconds;
    live.wakeDescriptor = recording::StopSignals::WakeDescriptor();
    // First() is 0 until a stop signal has arrived, so it serves both as the test here and,
    // further down, to name the signal in the message.
    live.stopRequested = [] { return recording::StopSignals::First() != 0; };
    // Notices take the same way as errors, so they too come after the output written before them.
    live.notice = Complain;
    std::string error;
    const std::unique_ptr<recording::LiveInput> opened = recording::LiveInput::Open(input, name.name, live, error);
    if (!opened) {
        Complain(error);
        return Outcome::Failed;
    }
    Outcome outcome = Outcome::Clean;
    std::optional<uint64_t> cutShort;
    // Pieces need a fixed, known length to divide: a pipe has none, a followed file may still
    // grow, and an empty file has nothing to share out. One job gains nothing from pieces and
    // takes the stream pass.
    if (opened->IsFile() && !options.follow && options.jobs > 1 && opened->SizeAtOpen() > 0) {
        // Noted before the pass because positioned reads leave the descriptor's own offset alone.
        // It is -1 when the seek fails, and then no position is set afterwards.
        const off_t at = standardInput ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : 0;
        outcome = InspectFileInPieces(*opened, name, options, totals, stopped, &cutShort);
        taken.bytes = opened->SizeAtOpen();
        if (standardInput && at >= 0) {
            // Read to its end, as reading it would leave it.
            ::lseek(STDIN_FILENO, at + static_cast<off_t>(opened->SizeAtOpen()), SEEK_SET);
        }
    } else {
        outcome = InspectStream(*opened, name, options, totals, stopped, &cutShort);
        // Must be read after the pass: only then does the offset tell how far the input was read.
        taken.bytes = opened->Offset();
    }
    taken.cutShort = cutShort.has_value();
    // Said after the input's own output. The stop does not alter the outcome itself; it ends the
    // caller's loop through `stopped`.
    if (stopped) {
        Complain(name.name + ": stopped by " + recording::StopSignals::Name(recording::StopSignals::First()) +
                 "; the input ends here");
    }
    return outcome;
}

// Does the whole run and returns the exit status. Options are parsed and checked against each
// other first, then the report page is opened, then the inputs are read in order into one Totals,
// and only then are the page or the totals written. Usage errors and a bad page name thus end the
// run before any input is read.
int Run(int argc, char **argv) {
    InspectOptions options;
    CLI::App app{"Prints what a recorded or live stream of network-camera packets holds: each packet's "
                 "header, time zone, motion windows, audio block, TLV elements, polygons and metadata "
                 "document.\n"
                 "Inputs are files of packets back to back (a 4-byte big-endian length word, then "
                 "that many bytes), or - for standard input (a pipe or socket is printed as it arrives, so "
                 "`tail -f FILE | zorvel-inspect` follows a file too; --follow does it by name). "
                 "Damage is passed over: each skipped range, truncated end and damaged packet (one whose "
                 "length word a later packet contradicts) gets a line of its own (and a message on standard "
                 "error), and the exit status is 1. A file cut shorter while it is read: every line of "
                 "the bytes before the cut, then a message naming the file and the offset where its bytes "
                 "ended, and the exit status is 2. SIGINT, SIGTERM or SIGHUP ends the input being read as if "
                 "it ended there (a packet it cut is a truncated end; output waiting on a full pipe is written "
                 "first), says so on standard error, and the "
                 "inputs after it are not read; the exit status is that input's.",
                 "zorvel-inspect"};
    app.add_option("inputs", options.inputs, "files of packets, - for standard input (the default)");
    // The parser keeps a reference to each variable it is given and fills it during parse, so this
    // string must outlive that call. It is turned into the enum afterwards, as the other local
    // option variables are turned into their fields.
    std::string format = "json";
    // The empty description keeps the check's own text out of the help, where the type name
    // already shows the choices.
    app.add_option("--format", format, "json: one JSON object per line (the default); text: a few lines a packet")
        ->check(CLI::IsMember({"json", "text"}).description(""))
        ->type_name("json|text");
    app.add_flag("--tlv", options.tlv, "also list every TLV element of a video packet");
    app.add_flag("--summary", options.summary,
                 "print only totals: earliest and latest UTC time and the time the packets cover; "
                 "packets, bytes (as the packets really covered them), packets/s and bits/s over the time "
                 "each class and codec was active; alerts (motion windows, polygons, temperature, digital "
                 "outputs); pauses; clock jumps; damage (malformed packets by reason, damaged packets, "
                 "skipped bytes, truncated ends)");
    // A NaN is neither below the lower bound nor above the upper one, which is why it is checked
    // for besides the range.
    app.add_option("--pause", options.pauseSeconds,
                   "with --summary: a gap longer than SECONDS between consecutive packets of one "
                   "class is a pause (default 2; fractions allowed); a step back in time or forward by more "
                   "than a day is a clock jump, never a pause")
        ->type_name("SECONDS")
        ->check(choices::NotNan())
        ->check(CLI::Range(0.0, 4294967295.0).description(""));
    // The range applies to given values only. The default of 0 lies outside it, so 0 can stand for
    // "no timeline" without a user being able to type it.
    app.add_option("--timeline", options.timelineSeconds,
                   "print one line per interval of SECONDS of UTC time (from 0.001; intervals start at "
                   "multiples of SECONDS since 1970): its start, packets and bytes per class, video "
                   "frames, alerts of each kind, malformed packets; intervals without packets are left "
                   "out; before the summary line when both are asked for")
        ->type_name("SECONDS")
        ->check(choices::NotNan())
        ->check(CLI::Range(0.001, 4294967295.0).description(""));
    choices::AddPacketChoiceOptions(app, options.filter.choices, "show and count only");
    app.add_flag("--alerts", options.filter.alertsOnly,
                 "show and count only packets with an alert: a motion window or polygon with its alert "
                 "bit, a temperature alert, or a digital-output mask that is not 0");
    app.add_option("--document-size", options.documentLimit,
                   "show at most this many bytes of a metadata document (default 1024); a cut document "
                   "has documentCut true (a --report page holds 4096 bytes of each at most)")
        ->check(CLI::Validator(
            // The conversion to a size would take "-1" for the largest one.
            [](std::string &text) { return text.find('-') == std::string::npos ? "" : "not a size: " + text; },
            ""))
        ->type_name("BYTES");
    bool zoneAtCall = false;
    app.add_flag("--zone-at-call", zoneAtCall,
                 "for packets in the host's time zone, judge daylight saving as of now, as the library "
                 "does for live streams (default: as of each packet's own date)");
    bool noSearch = false;
    std::string maxPacket;
    app.add_option("--max-packet", maxPacket,
                   "largest packet kept whole, in bytes or with K, M or G (default 64M); a larger one is "
                   "decoded from its leading bytes and the rest is read past")
        ->type_name("SIZE");
    // The option's handle is kept for two later uses: --report-pictures depends on it, and its
    // count tells a page name given as empty from no --report at all.
    auto *report = app.add_option("--report", options.reportPage,
                   "write one HTML page about the inputs to PAGE (- for standard output) instead of lines: "
                   "the totals of --summary, a zoomable time axis with bit rate per class, pauses, clock jumps "
                   "and damage, lanes of alerts and metadata documents, the damage list and pictures of key "
                   "frames; it holds its scripts and pictures and loads nothing. The page appears whole or not "
                   "at all. Inputs must be files (they are read twice, with plain reads: standard input, a pipe "
                   "or a device is refused, exit status 2); a file cut shorter while "
                   "it is read gives a message naming it and the offset where its bytes ended, exit status 2, "
                   "and no page")
                       ->type_name("PAGE");
    // Because of needs, giving this option without --report is a usage error and not a setting
    // that is silently ignored.
    app.add_option("--report-pictures", options.reportPictures,
                   "with --report: pictures of at most N key frames, evenly spread over the time axis "
                   "(default 60, 0 to " + std::to_string(report::kMostPictures) + "; at most " +
                       std::to_string(report::kPictureBudget >> 20) + " MiB of them)")
        ->type_name("N")
        ->check(CLI::Range(size_t{0}, report::kMostPictures).description(""))
        ->needs(report);
    app.add_option("--jobs", options.jobs,
                   "decode a file on this many threads, 1 to 256 (default 1); the output is the same "
                   "(with --follow a file is read in one pass)")
        ->check(CLI::Range(1u, 256u).description(""))
        ->type_name("N");
    app.add_flag("--no-search", noSearch,
                 "do not search inside packets for a packet start (as the library's searchInsidePackets 0 "
                 "and Python's search_inside_packets=False): faster, but a length word damaged into one "
                 "that leads exactly to a later packet's start takes the packets between with it");
    app.add_flag("--follow", options.follow,
                 "keep reading a file as it grows, writing each packet as it arrives, as `tail -F` does: "
                 "by name, so that a file renamed and replaced (rotated) is read to its end and then the "
                 "new one from its start, said on standard error (a name that is gone, or stands for "
                 "something other than a regular file, is waited on until a file comes back under it); the "
                 "file must be there at the start; a file cut shorter than what was read is "
                 "an error (exit 2). It ends at --idle, or at SIGINT, SIGTERM or SIGHUP, with the exit "
                 "status of an input that ended there; several inputs are followed one after the other, each until "
                 "--idle ends it (so --idle is needed with more than one)");
    // As with the timeline, 0 cannot be given: it is the default that means waiting without limit,
    // and the --follow check below relies on that.
    app.add_option("--idle", options.idleSeconds,
                   "end an input after SECONDS without a new byte: a followed file that stopped growing, or "
                   "a pipe or socket that went quiet (fractions allowed; default: wait on)")
        ->type_name("SECONDS")
        ->check(choices::NotNan())
        ->check(CLI::Range(0.001, 4294967295.0).description(""));
    app.set_version_flag("--version", zorvel::recording::VersionText());
    // The checks between options sit inside the try as well: the ValidationErrors thrown by hand
    // then get the same message style and exit status as those the parser raises.
    try {
        app.parse(argc, argv);
        options.format = format == "text" ? Format::text : Format::json;
        // Empty means that no size was given, and the default of 64 MiB in the options stays.
        if (!maxPacket.empty()) {
            const std::string problem = ReadSize(maxPacket, options.maxPacket);
            if (!problem.empty()) {
                throw CLI::ValidationError("--max-packet: " + problem);
            }
        }
        options.rule = zoneAtCall ? ZoneRule::now : ZoneRule::packet_date;
        options.searchInsidePackets = !noSearch;
        // Everywhere else an empty page name means that no report was asked for, so an empty
        // argument has to be caught here or the run would print packet lines in its place.
        if (report->count() > 0 && options.reportPage.empty()) {
            throw CLI::ValidationError("--report: name the page's file, or - for standard output");
        }
        if (!options.reportPage.empty() && (options.summary || options.timelineSeconds > 0)) {
            throw CLI::ValidationError("--report writes a page in place of --summary and --timeline");
        }
        if (options.follow && options.idleSeconds <= 0 && options.inputs.size() > 1) {
            // Inputs are read one after the other: the first would be followed for good.
            throw CLI::ValidationError("--follow reads several inputs one after the other: give --idle, which "
                                       "ends each, or the ones after the first are never read");
        }
        if (!options.reportPage.empty() && options.follow) {
            throw CLI::ValidationError("--report reads recordings that are whole: it does not take --follow");
        }
    } catch (const CLI::Success &success) {
        // Success, thrown for --help and --version, derives from ParseError, so this handler must
        // come first or asking for help would end with status 2.
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        // Called for the message it prints; the parser's own exit code is dropped so that each
        // usage error gives 2.
        app.exit(error);
        return 2;
    }
    // Comes before the report's check for "-", so --report without a named input is refused just
    // like one that names standard input.
    if (options.inputs.empty()) {
        options.inputs.push_back("-");
    }
    std::unique_ptr<report::PageFile> page;
    if (!options.reportPage.empty()) {
        if (std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end()) {
            std::fprintf(stderr, "zorvel-inspect: --report reads its inputs twice: name files, not standard input\n");
            return 2;
        }
        for (const std::string &input : options.inputs) {
            // A pipe, socket or device gives its bytes once: the page's pass would find it empty.
            struct stat status {};
            // A name that stat cannot find, or a directory, is let through here and left to the
            // open in InspectInput, so that it is met in the same way as without --report.
            if (::stat(input.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
                std::fprintf(stderr, "zorvel-inspect: --report reads its inputs twice: %s is not a file\n",
                             input.c_str());
                return 2;
            }
        }
        // Made and asked for its problem before the inputs are read, so that an unusable page name
        // does not cost a full pass over large files first.
        page = std::make_unique<report::PageFile>(options.reportPage);
        if (!page->Problem().empty()) {
            std::fprintf(stderr, "zorvel-inspect: %s: %s\n", options.reportPage.c_str(), page->Problem().c_str());
            return 2;
        }
    }

    // Static because stdio goes on using the buffer after Run returns, up to the flush at exit.
    // setvbuf has to come before the first write to stdout.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    // The first stop signal ends the input being read as if it ended
    // there; the inputs after it are not read.
    recording::StopSignals::Install();
    Totals totals(options);
    Outcome outcome = Outcome::Clean;
    bool stopped = false;
    // One slot per input, made up front, so an input that is skipped after a stop still has an
    // entry, with 0 bytes.
    std::vector<Taken> taken(options.inputs.size());
    for (uint32_t ordinal = 0; ordinal < options.inputs.size() && !stopped; ++ordinal) {
        // An input that failed does not end the loop: the later ones are still read, and the
        // outcome carries over from one to the next. Only a stop signal ends it early.
        outcome =
            Worse(outcome, InspectInput(ordinal, options.inputs[ordinal], options, totals, stopped, taken[ordinal]));
    }
    if (page) {
        // A file cut shorter (said already): no page of part of it.
        if (std::any_of(taken.begin(), taken.end(), [](const Taken &input) { return input.cutShort; })) {
            return 2;
        }
        // Kept in input order, so that the index of a length is the ordinal of its input.
        std::vector<uint64_t> lengths;
        for (const Taken &input : taken) {
            lengths.push_back(input.bytes);
        }
        std::string problem;
        // Reads the inputs a second time, which is why it needs the totals and lengths of the
        // first pass to be complete.
        if (!report::WriteReport(options, totals, lengths, *page, problem)) {
            std::fprintf(stderr, "zorvel-inspect: %s\n", problem.c_str());
            return 2;
        }
    }
    // With --report neither this nor the summary runs, since the option checks refuse the
    // combination. Without it the totals come after the lines of all inputs, because each input
    // can still add to them.
    if (options.timelineSeconds > 0) {
        if (options.format == Format::json) {
            for (const Json &line : totals.timeline.Lines()) {
                Emit(Line(line));
            }
        } else {
            // The text form comes as one string for all intervals, while JSON goes out line by
            // line.
            Emit(totals.timeline.Text());
        }
    }
    if (options.summary) {
        Emit(options.format == Format::json ? Line(totals.summary.ToJson()) : totals.summary.ToText());
    }
    // A write that failed earlier leaves the stream's error flag: the flush
    // before a damage message found nothing left to write, and so may this one.
    const recording::WritesHeld held;
    // Kept in a variable because both the test and the choice of message below need it, and a
    // second flush could give a different answer.
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) {
        // errno describes the failure only if this very flush failed. For an error flag left by an
        // earlier write, errno may since have changed, so a fixed text is used.
        std::fprintf(stderr, "zorvel-inspect: standard output: %s\n",
                     flushed ? "a write failed" : std::strerror(errno));
        // Lost output outranks the outcome of the inputs: even a run whose packets all decoded
        // ends with 2.
        return 2;
    }
    switch (outcome) {
        case Outcome::Clean: return 0;
        case Outcome::BadInput: return 1;
        case Outcome::Failed: return 2;
    }
    // Reached only by a value that none of the cases names; it then counts as a failure.
    return 2;
}

}  // namespace
}  // namespace zorvel::inspect

int main(int argc, char **argv) { return zorvel::inspect::Run(argc, argv); }
