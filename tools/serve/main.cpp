// zorvel-serve: sends recordings of camera packets over TCP as a camera
// would, at the pace of the packets' times.
//
// Exit status: 0 when stopped by SIGINT, SIGTERM or SIGHUP (or when a --from-now
// timeline without --loop has ended); 1 when a recording could not be read
// while it was served; 2 for a usage error, a recording that cannot be
// opened, or an address that cannot be listened on (a port in use).
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <zorvel.h>

#include "damage_rule.h"
#include "server.h"
#include "version_text.h"

namespace zorvel::serve {
namespace {

// "1M", "64K", "4096": bytes, with an optional K, M or G (powers of 1024).
bool ReadSize(const std::string &text, uint64_t &out) {
    // How many characters stoull took as the number; whatever follows them is looked up as the
    // unit.
    size_t used = 0;
    unsigned long long value = 0;
    try {
        // stoull accepts a minus sign and wraps the value, so "-1" would become the largest 64-bit
        // number.
        if (text.empty() || text[0] == '-') {
            return false;
        }
        // Throws both when no number is there and when it does not fit; the catch turns either
        // into a plain false.
        value = std::stoull(text, &used);
    } catch (const std::exception &) {
        return false;
    }
    // The unit must match a whole entry: "4096" leaves an empty rest and a shift of 0, while
    // "64KB" and a lower-case "1m" are refused.
    const std::map<std::string, int> shifts = {{"", 0},  {"K", 10},   {"M", 20},   {"G", 30},
                                               {"k", 10}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30}};
    const auto shift = shifts.find(text.substr(used));
    // Shifting the maximum right gives the largest value that can be shifted left without losing
    // bits. With K that is 2^54 - 1. Zero is refused as a size in any unit.
    if (shift == shifts.end() || value == 0 || value > (~0ull >> shift->second)) {
        return false;
    }
    // "64K" gives 64 << 10 = 65536.
    out = uint64_t{value} << shift->second;
    return true;
}

// Declares the options, parses the command line into `options`, then converts the texts of
// --damage and --queue, which need readers of their own. Faults from those readers are thrown as
// CLI11 errors, so they are printed and end with status 2 just as CLI11's own do. Serve is reached
// only when everything has been accepted.
int Run(int argc, char **argv) {
    ServeOptions options;
    // This text repeats limits that are set in code: the day that makes a clock jump is
    // kClockJumpMs, the 1048576 inserted bytes and the range of R are checked in ParseDamageRule,
    // and the time shift of a round is worked out in PacedStream. A change there has to be made
    // here as well.
    CLI::App app{
        "Sends recordings of network-camera packets over TCP as a camera would: each client that connects "
        "gets the recordings one after the other, every byte as the file holds it, each packet when its time "
        "has come.\n"
        "\n"
        "Pace: a packet's time is its UTC time with milliseconds, as the library decodes its header. The "
        "first packet goes at once, each later one when as much time has passed (divided by --rate) as lies "
        "between its time and the first's. A step back in time, or forward by more than a day, is a clock "
        "jump: that packet goes right after the one before, and the pace goes on from it. Bytes where no "
        "packet stands (damage the reader skips, a truncated end) and packets the library refuses go as "
        "they are, right after what comes before them: a camera sends what it has, so the stream a client "
        "gets is the file, byte for byte (with --loop, round after round), unless --damage changes it.\n"
        "\n"
        "--loop: after the last recording, the first again, over and over. Each round moves the packets' "
        "time on by S whole seconds more than the round before, S being the first round's span (its "
        "latest time minus its earliest) rounded down to seconds, plus 1: the seconds field (header bytes "
        "13 to 16) is rewritten, the milliseconds and everything else stay, so each round begins after "
        "every packet of the one before and less than a second after its last. The field counts seconds "
        "since 1970 up to 2106-02-07T06:28:15Z: the loop ends, with a line, before a round that would carry it "
        "past that (and back to 1970).\n"
        "\n"
        "Clients: each one gets its own stream from the start, paced from when it connected. Its stream "
        "waits for it: a client that reads slower than the pace gets its packets late and holds up nobody "
        "else (at most --queue bytes wait for it, besides what the system's socket buffers hold). With "
        "--from-now there is one live timeline instead, started with the server: a client joins it at the "
        "next packet and gets what follows; the timeline waits for nobody, and a client with --queue "
        "bytes waiting (in the server and in its socket's send queue) when the next piece is due is "
        "dropped, with a line on standard error. Without --loop the timeline ends, its clients get the "
        "rest, and the server exits.\n"
        "\n"
        "--damage RULE, for tests (may be given several times); packets count from 0 in the order they are "
        "sent to a stream (across recordings and rounds), bytes from 0 at a packet's first byte; numbers "
        "are decimal or 0x hexadecimal:\n"
        "  flip:packet=N,byte=B[,mask=M]     byte B XOR M (default 0xff)\n"
        "  drop:packet=N                     the whole packet\n"
        "  drop:packet=N,byte=B[,bytes=C]    C bytes (default 1) from byte B\n"
        "  insert:packet=N,bytes=C[,byte=B]  C bytes (1 to 1048576) before byte B (default 0: before\n"
        "                                    the packet; B may be the packet's size: after it)\n"
        "  random:seed=S,rate=R[,kinds=K]    each packet byte, with probability R (0 < R <= 1): one\n"
        "                                    bit flipped, the byte dropped, or one byte inserted\n"
        "                                    before it; K limits the kinds: flip, drop and insert\n"
        "                                    joined by +\n"
        "Inserted bytes and random damage come from a generator seeded by the RULE, so the same RULE gives "
        "the same bytes every time. Each stream's damage is its own (every client gets the same damage; "
        "with --from-now the timeline is damaged once) and every damage done is told on standard error: "
        "\"client 2: packet 12, byte 30 (offset 4550 of camera.zpk): flipped 0x1f to 0xe0\"; one for a byte "
        "past its packet, or a packet past the stream's end, says that nothing was done.\n"
        "\n"
        "Standard output: the port listened on, one line, as soon as the server listens (so port 0 can be "
        "read by a script). Standard error: a line per client that connects, ends or is dropped, per "
        "damage, and one when stopped. SIGINT, SIGTERM or SIGHUP (the terminal closed) closes every "
        "connection and ends the server with status 0; one ignored when the server starts (nohup) stays "
        "ignored. Memory stays bounded whatever the recordings' length: they are read as streams, from "
        "the file, for each client.",
        "zorvel-serve"};
    // The positional arguments are collected in the order given, which is the order they are
    // served in, and a command line without one is refused by the parser.
    app.add_option("recordings", options.recordings, "files of packets, served in this order")
        ->required()
        ->type_name("RECORDING");
    // The default named in the help is not set here: without the option, options.listen keeps the
    // value it was built with, so the two have to agree. The text is stored as it stands, since
    // its form is checked by Listen.
    app.add_option("--listen", options.listen,
                   "the address and port to listen on (default 127.0.0.1:0; port 0 picks a free one; IPv6 "
                   "as [::1]:PORT)")
        ->type_name("ADDRESS:PORT");
    // CLI11 stores the converted number in the settings, while the check below sees the text
    // itself and can refuse what would convert to a useless pace.
    app.add_option("--rate", options.stream.rate,
                   "send X times faster than the packets' times say (default 1; a very large X sends as "
                   "fast as the client reads)")
        ->check(CLI::Validator(
            [](const std::string &text) {
                // strtod also reads "nan" and "inf": neither is a pace.
                char *end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                // The end pointer refuses trailing text such as "2x". A number too large for a
                // double, such as 1e400, is read as infinity and refused as not finite. Zero and
                // negative values fail the last test; the pace is divided by this number.
                if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || !(value > 0)) {
                    return "a number above 0, not '" + text + "'";
                }
                // An empty result tells CLI11 that the value is accepted, any other text is the
                // error shown. Both returns must be std::string, since the lambda's type is
                // deduced from them.
                return std::string();
            },
            ""))
        ->type_name("X");
    app.add_flag("--loop", options.stream.loop, "serve the recordings over and over, time moved on each round");
    // Nothing excludes --loop beside this flag: together they give a shared timeline that goes
    // round after round.
    app.add_flag("--from-now", options.fromNow,
                 "one shared live timeline, started with the server, that clients join where it stands");
    // Filled by the parser as plain text and turned into rules after parsing, so that
    // ParseDamageRule can supply its own message.
    std::vector<std::string> damage;
    // One RULE an occurrence: the recordings after it are no damage.
    app.add_option("--damage", damage, "damage the packets sent, as described above (one RULE a --damage, repeatable)")
        ->allow_extra_args(false)
        ->type_name("RULE");
    // Stays empty when the option is not given, in which case options.queueLimit is left as it
    // was.
    std::string queue;
    app.add_option("--queue", queue,
                   "bytes that may wait for one client, with K, M or G (default 1M); with --from-now, those in "
                   "its socket's send queue count too")
        ->type_name("SIZE");
    // The flag ends parsing by throwing a CLI::Success, so no recording has to be named to ask for
    // the version.
    app.set_version_flag("--version", zorvel::recording::VersionText());
    try {
        app.parse(argc, argv);
        for (const std::string &text : damage) {
            // A fresh rule and error for each text; the rules keep the order of the command line.
            DamageRule rule;
            std::string error;
            if (!ParseDamageRule(text, rule, error)) {
                // ValidationError is a ParseError, so it lands in the second catch below, and the
                // first faulty rule ends the run.
                throw CLI::ValidationError("--damage", error);
            }
            options.stream.damage.push_back(rule);
        }
        if (!queue.empty() && !ReadSize(queue, options.queueLimit)) {
            throw CLI::ValidationError("--queue", "not a size: " + queue);
        }
    } catch (const CLI::Success &success) {
        return app.exit(success);
    } catch (const CLI::ParseError &error) {
        // Called for the message it prints. The code it returns is CLI11's own, different for each
        // sort of error, and is dropped for the single status 2 that callers are promised.
        app.exit(error);
        return 2;
    }
    // `options` lives in this frame, so it stays valid for as long as Serve runs, and Serve's
    // result becomes the exit status.
    return Serve(options);
}

}  // namespace
}  // namespace zorvel::serve

// Has to stand outside the namespaces, because the program's entry point is the global main.
int main(int argc, char **argv) { return zorvel::serve::Run(argc, argv); }
