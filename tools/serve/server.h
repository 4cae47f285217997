// Listens, takes clients and sends each its stream: the event loop of
// zorvel-serve, on one thread with non-blocking sockets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paced_stream.h"

namespace zorvel::serve {

struct ServeOptions {
    std::vector<std::string> recordings;
    std::string listen = "127.0.0.1:0";
    StreamSettings stream;
    bool fromNow = false;                // one shared timeline, joined where it stands
    uint64_t queueLimit = 1024 * 1024;   // bytes waiting for a client
};

// Serves until SIGINT, SIGTERM or SIGHUP (or, with --from-now and no --loop, until
// the timeline has ended); returns the exit status.
int Serve(const ServeOptions &options);

}  // namespace zorvel::serve
