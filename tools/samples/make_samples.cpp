// Writes the sample streams into a directory (samples/ of the source tree),
// or one large stream for timing: mixed packets, small audio packets or
// MB-sized video packets.
//
//   zorvel-make-samples DIR
//   zorvel-make-samples --mixed|--audio|--video MIB FILE
//   zorvel-make-samples --day FILE
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include <filesystem>

#include <zorvel.h>

#include "broken_recording.h"
#include "day_recording.h"
#include "media_clips.h"
#include "sample_streams.h"
#include "version_text.h"

namespace {

// An existing file is replaced, and empty bytes give an empty file and true. After false a partly
// written file can remain.
bool WriteFile(const std::string &path, const zorvel::writer::Bytes &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close stands first in the test so that it runs after a short write too. It also flushes,
    // so an error that shows only then counts as a failure.
    return std::fclose(file) == 0 && written;
}

constexpr const char *kUsage =
    "usage: zorvel-make-samples DIR\n"
    "       zorvel-make-samples --version\n"
    "       zorvel-make-samples --mixed MIB FILE\n"
    "       zorvel-make-samples --audio MIB FILE\n"
    "       zorvel-make-samples --video MIB FILE\n"
    "       zorvel-make-samples --day FILE\n"
    "DIR: writes the sample streams there (samples/ of the source tree); camera.zpk,\n"
    "     real H.264 video with G.711 audio, is encoded by the ffmpeg command now.\n"
    "--mixed: about MIB MiB of mixed video, audio and metadata packets;\n"
    "--audio: of 200-byte audio packets; --video: of video packets of 1 to 2 MiB;\n"
    "--day: 24 hours of a camera (a frame a second, H.264 encoded by ffmpeg), about 235 MiB.\n";

// The camera recording, encoded in a folder of its own that goes afterwards.
bool WriteCamera(const std::string &path) {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char work[] = "/tmp/zorvel-camera-XXXXXX";
    if (::mkdtemp(work) == nullptr) {
        return false;
    }
    const zorvel::writer::Bytes bytes = zorvel::samples::CameraRecording(work);
    // Removed before the result is looked at, so the encoder's files go on failure as well.
    std::filesystem::remove_all(work);
    if (bytes.empty()) {
        std::fprintf(stderr, "zorvel-make-samples: camera.zpk needs the ffmpeg command (with libx264)\n");
        return false;
    }
    if (!WriteFile(path, bytes)) {
        std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("camera.zpk: four seconds of H.264 video (10 frames a second) with G.711 audio and three "
                "metadata documents, encoded by ffmpeg\n");
    return true;
}

// Exit status 2 marks a wrong command line; failures while writing give 1.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

// Each option form is matched with its exact argument count, and whatever matches none falls
// through to the test ahead of the DIR form. So "--mixed 5" without a file ends in the usage text
// and is not taken for a directory.
int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", zorvel::recording::VersionText("zorvel-make-samples").c_str());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--day") == 0) {
        char work[] = "/tmp/zorvel-day-XXXXXX";
        // Without a work folder the output file is not opened, so an existing recording is not
        // emptied for nothing.
        std::FILE *file = ::mkdtemp(work) == nullptr ? nullptr : std::fopen(argv[2], "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", argv[2]);
            return 1;
        }
        const bool written = zorvel::samples::WriteDayRecording(file, work);
        std::filesystem::remove_all(work);
        return std::fclose(file) == 0 && written ? 0 : 1;
    }
    using Writer = bool (*)(std::FILE *, uint64_t);
    // The three writers share one signature, so the loop below can treat them alike.
    const std::pair<const char *, Writer> kinds[] = {{"--mixed", zorvel::samples::WriteMixedStream},
                                                     {"--audio", zorvel::samples::WriteAudioStream},
                                                     {"--video", zorvel::samples::WriteVideoStream}};
    for (const auto &[flag, write] : kinds) {
        if (argc == 4 && std::strcmp(argv[1], flag) == 0) {
            // Text that does not start with a number gives 0 and is refused like a plain 0.
            const unsigned long long mib = std::strtoull(argv[2], nullptr, 10);
            if (mib == 0) {
                return Usage();
            }
            std::FILE *file = std::fopen(argv[3], "wb");
            if (file == nullptr) {
                std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", argv[3]);
                return 1;
            }
            const bool written = write(file, uint64_t{mib} << 20);
            return std::fclose(file) == 0 && written ? 0 : 1;
        }
    }
    // The count is tested first, so argv[1] exists when its first character is read. A leading '-'
    // here is an unknown or incomplete option.
    if (argc != 2 || argv[1][0] == '-') {
        return Usage();
    }
    // The directory must exist, since fopen creates none. The first file that fails ends the run,
    // and those written before it stay.
    for (const zorvel::samples::SampleStream &stream : zorvel::samples::SampleStreams()) {
        const std::string path = std::string(argv[1]) + "/" + stream.fileName;
        if (!WriteFile(path, stream.StreamBytes())) {
            std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %s\n", stream.fileName.c_str(), stream.description.c_str());
    }
    const zorvel::samples::Recording recording = zorvel::samples::SampleRecording();
    const zorvel::samples::BrokenRecording broken = zorvel::samples::DamagedRecording();
    // Pointers give the two recordings, which are of different types, one tuple type for the loop
    // and spare a copy of their bytes. The objects above have to outlive it.
    for (const auto &[name, description, bytes] :
         {std::tuple{&recording.fileName, &recording.description, &recording.bytes},
          std::tuple{&broken.fileName, &broken.description, &broken.bytes}}) {
        const std::string path = std::string(argv[1]) + "/" + *name;
        if (!WriteFile(path, *bytes)) {
            std::fprintf(stderr, "zorvel-make-samples: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %s\n", name->c_str(), description->c_str());
    }
    // As this comes last, a missing ffmpeg leaves the other samples written, though the exit
    // status is still 1.
    return WriteCamera(std::string(argv[1]) + "/camera.zpk") ? 0 : 1;
}
