// The command-line options that fill PacketChoices, spelled and explained
// the same way in every tool that has them.
#pragma once

#include <string>

#include "packet_choices.h"

namespace CLI {
class App;
class Validator;
}

namespace zorvel::choices {

// Adds --class, --codec (both repeatable), --since and --until to `app`;
// parsing fills `choices` (which must outlive the parse). A value they cannot
// read fails the parse with a CLI::ValidationError that names the option and
// says what it takes. `verb` begins each help text: "show and count only",
// "export only".
void AddPacketChoiceOptions(CLI::App &app, PacketChoices &choices, const std::string &verb);

// Refuses "nan" for a number of seconds: it passes every range check, as no
// comparison with it holds.
const CLI::Validator &NotNan();

}  // namespace zorvel::choices
