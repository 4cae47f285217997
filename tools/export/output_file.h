// The file an export writes, made under a temporary name beside the output
// (".NAME.XXXXXX.part") and renamed to the output only once it is whole:
// a failed or interrupted export leaves no file that looks finished, and
// the temporary one is removed (also when a second signal abandons the
// export: export_abandon.h).
#pragma once

#include <string>

namespace zorvel::exporter {

class OutputFile {
public:
    // Creates the temporary file. False with `error` when the output's
    // folder cannot take a file.
    bool Create(const std::string &output, std::string &error);
    ~OutputFile();  // removes the temporary file unless committed

    const std::string &TemporaryPath() const { return temporary_; }
    // Renames the temporary file to the output (with the mode a new file
    // gets under the umask).
    bool Commit(std::string &error);

private:
    std::string output_;
    std::string temporary_;
    bool committed_ = false;
    int pendingSlot_ = -1;  // where a second signal finds it (export_abandon.h)
};

}  // namespace zorvel::exporter
