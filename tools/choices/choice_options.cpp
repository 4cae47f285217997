/*
 * Registers the packet-choosing options on a CLI11 app. Each option's callback hands the typed
 * text to PacketChoices, and Check turns a non-empty answer into an exception that ends the parse.
 * The callbacks keep a reference to `choices` and run while CLI11 parses, so nothing is filled
 * before then. NotNan stands apart from them, as a validator for options that take a number.
 */
#include "choice_options.h"

#include <cmath>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "codec_codes.h"

namespace zorvel::choices {
namespace {

// Turns a value's problem into the parse error CLI11 reports and exits on.
void Check(const std::string &option, const std::string &problem) {
    if (!problem.empty()) {
        throw CLI::ValidationError(option, problem);
    }
}

}  // namespace

void AddPacketChoiceOptions(CLI::App &app, PacketChoices &choices, const std::string &verb) {
    // A vector option would take the words after it as more values. With extra arguments off, each
    // --class takes one, so "--class video file" leaves "file" to the rest of the command line.
    app.add_option_function<std::vector<std::string>>(
           "--class",
           [&choices](const std::vector<std::string> &names) {
               for (const std::string &name : names) {
                   Check("--class", choices.AddClass(name));
               }
           },
           verb + " packets of this media class: video, audio or metadata, case ignored (repeatable)")
        ->type_name("CLASS")
        ->allow_extra_args(false);
    app.add_option_function<std::vector<std::string>>(
           "--codec",
           [&choices](const std::vector<std::string> &codes) {
               for (const std::string &code : codes) {
                   Check("--codec", choices.AddCodec(code));
               }
           },
           verb + " packets of this codec, by any code of the codec table (" + CodecCodeList() +
               "), case ignored; PCMU and G711 name one codec, and aac needs no trailing space (repeatable)")
        ->type_name("CODE")
        ->allow_extra_args(false);
    app.add_option_function<std::string>(
           "--since", [&choices](const std::string &text) { Check("--since", choices.SetSince(text)); },
           verb + " packets at or after this UTC time, to the millisecond: seconds since 1970 "
                  "(1700000000.25), or ISO 8601 (2023-11-14T22:13:20.250Z; without an offset the time is UTC)")
        ->type_name("TIME");
    app.add_option_function<std::string>(
           "--until", [&choices](const std::string &text) { Check("--until", choices.SetUntil(text)); },
           verb + " packets at or before this UTC time (as --since)")
        ->type_name("TIME");
}

const CLI::Validator &NotNan() {
    // Static, because callers receive a reference to it.
    static const CLI::Validator check(
        [](std::string &text) {
            // strtod gives 0 for text that holds no number, so "abc" passes here and is left to
            // the option's own conversion.
            return std::isnan(std::strtod(text.c_str(), nullptr)) ? "not a number: " + text : std::string();
        },
        "");
    return check;
}

}  // namespace zorvel::choices
