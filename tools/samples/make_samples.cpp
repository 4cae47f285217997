// Writes the sample streams into a directory (samples/ of the source tree),
// or, with --mixed, one large stream of mixed packets for timing.
//
//   zorvel-make-samples DIR
//   zorvel-make-samples --mixed MIB FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample_streams.h"

namespace {

bool WriteFile(const std::string &path, const zorvel::test::Bytes &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int Usage() {
    std::fputs("usage: zorvel-make-samples DIR\n       zorvel-make-samples --mixed MIB FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--mixed") == 0) {
        const unsigned long long mib = std::strtoull(argv[2], nullptr, 10);
        std::FILE *file = std::fopen(argv[3], "wb");
        if (mib == 0 || file == nullptr) {
            return Usage();
        }
        const bool written = zorvel::samples::WriteMixedStream(file, uint64_t{mib} << 20);
        return std::fclose(file) == 0 && written ? 0 : 1;
    }
    if (argc != 2) {
        return Usage();
    }
    for (const zorvel::samples::SampleStream &stream : zorvel::samples::SampleStreams()) {
        const std::string path = std::string(argv[1]) + "/" + stream.fileName;
        if (!WriteFile(path, stream.StreamBytes())) {
            std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %s\n", stream.fileName.c_str(), stream.description.c_str());
    }
    const zorvel::samples::Recording recording = zorvel::samples::SampleRecording();
    const std::string path = std::string(argv[1]) + "/" + recording.fileName;
    if (!WriteFile(path, recording.bytes)) {
        std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %s\n", recording.fileName.c_str(), recording.description.c_str());
    return 0;
}
