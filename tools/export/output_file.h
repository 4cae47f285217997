// The file an export writes, made under a temporary name beside the output
// (".NAME.XXXXXX.part") and renamed to the output only once it is whole:
// a failed or interrupted export leaves no file that looks finished, and
// the temporary one is removed (also when a second signal abandons the
// export: export_abandon.h).
//
// An output that already stands and is no regular file (a device such as
// /dev/null, a named pipe, a socket, or a link to one) is written in place:
// renaming over it would replace it.
#pragma once

#include <string>
#include <string_view>

namespace zorvel::exporter {

class OutputFile {
public:
    // Creates the temporary file. False with `error` when the output's
    // folder cannot take a file (or an output written in place cannot be
    // written).
    bool Create(const std::string &output, std::string &error);
    ~OutputFile();  // removes the temporary file unless committed

    // Where the muxer writes: the temporary file, or the output in place.
    const std::string &TemporaryPath() const { return temporary_; }
    // Renames the temporary file to the output (with the mode a new file
    // gets under the umask).
    bool Commit(std::string &error);

    // The output a path given by TemporaryPath() stands for, as messages
    // name it: the path itself when it is not a temporary name.
    static std::string OutputOf(std::string_view path);

private:
    std::string output_;
    std::string temporary_;
    bool inPlace_ = false;
    bool committed_ = false;
    int pendingSlot_ = -1;  // where a second signal finds it (export_abandon.h)
};

}  // namespace zorvel::exporter
