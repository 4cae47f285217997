// What every tool's --version prints: the version the tool was built with
// (the header's), then on a line of its own the version of the library it
// runs with (Zorvel_VersionString), which may be a later one.
#pragma once

#include <string>

#include <zorvel.h>

namespace zorvel::recording {

// "1.3.0\nlibrary 1.3.0", without a last newline; `name` (when given) goes
// in front of the first version, as "zorvel-make-samples 1.3.0".
inline std::string VersionText(const std::string &name = {}) {
    const char *running = Zorvel_VersionString();
    return (name.empty() ? std::string() : name + " ") + std::to_string(ZORVEL_VERSION_MAJOR) + "." +
           std::to_string(ZORVEL_VERSION_MINOR) + "." + std::to_string(ZORVEL_VERSION_PATCH) + "\nlibrary " +
           (running != nullptr ? running : "unknown");
}

}  // namespace zorvel::recording
