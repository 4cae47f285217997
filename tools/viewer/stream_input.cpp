#include "stream_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "progress_line.h"
#include "stream_reader.h"

namespace zorvel::inspect {
namespace {

// Large reads keep the system-call count per byte near that of cat.
constexpr size_t kFileBlock = size_t{1} << 20;
constexpr size_t kLiveBlock = size_t{64} << 10;

}  // namespace

Outcome InspectStream(int fd, bool live, uint64_t size, const std::string &name, const InspectOptions &options,
                      EventHandler &handler) {
    ProgressLine progress(name, live ? std::nullopt : std::optional<uint64_t>(size));
    ReaderSettings settings;
    settings.max_packet_size = options.maxPacket;
    Reader reader(settings);
    std::vector<uint8_t> block(live ? kLiveBlock : kFileBlock);
    uint64_t consumed = 0;
    Outcome outcome = Outcome::Clean;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fflush(stdout);
            std::fprintf(stderr, "zorvel-inspect: %s: %s\n", name.c_str(), std::strerror(errno));
            outcome = Outcome::Failed;
            break;
        }
        if (got == 0) {
            break;
        }
        consumed += static_cast<uint64_t>(got);
        reader.feed(block.data(), static_cast<size_t>(got));
        DrainEvents(reader, 0, handler);
        // One read on a pipe returns what has arrived: write it out now.
        if (live || !options.summary) {
            handler.WriteTo(stdout, stderr);
        }
        if (live) {
            std::fflush(stdout);
        }
        progress.Update(consumed);
    }
    reader.finish();
    DrainEvents(reader, 0, handler);
    handler.WriteTo(stdout, stderr);
    if (handler.Damaged()) {
        outcome = Worse(outcome, Outcome::BadInput);
    }
    return outcome;
}

}  // namespace zorvel::inspect
