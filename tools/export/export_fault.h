// A fault that ends the whole export at once, thrown where it is found
// (the muxer, whatever loop drives it) and turned by main into one message
// and the exit status. The output file's temporary name is removed as the
// fault unwinds through its owner.
#pragma once

#include <stdexcept>
#include <string>

namespace zorvel::exporter {

class ExportFault : public std::runtime_error {
public:
    enum class Kind {
        output,   // the output cannot be written (disk full, file-size limit, a closed pipe): exit 2
        nothing,  // not one frame went into the output: exit 1
    };
    // `name`: what the message is about (the output); `text`: what happened.
    ExportFault(Kind kind, std::string name, const std::string &text)
        : std::runtime_error(text), kind_(kind), name_(std::move(name)) {}

    Kind kind() const { return kind_; }
    const std::string &name() const { return name_; }

private:
    Kind kind_;
    std::string name_;
};

}  // namespace zorvel::exporter
