// The address to listen on (--listen ADDRESS:PORT) and the listening socket.
#pragma once

#include <cstdint>
#include <string>

namespace zorvel::serve {

// Opens a non-blocking TCP socket listening on `address` ("127.0.0.1:5000",
// "[::1]:0", "localhost:0"); on a fault returns -1 with `error` set and
// `usage` telling whether the text itself is wrong.
int Listen(const std::string &address, std::string &error, bool &usage);

// The port a socket is bound to.
uint16_t BoundPort(int fd);

// "127.0.0.1:40312" or "[::1]:40312" of a socket address.
std::string PeerName(const void *address, unsigned length);

}  // namespace zorvel::serve
