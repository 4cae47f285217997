/*
 * Turns ADDRESS:PORT text into a listening TCP socket, and socket addresses back into a port
 * number or printable text. Listen splits and checks the text, resolves the host, then creates,
 * binds and listens. BoundPort can then tell which port the system chose when the text asked for
 * port 0.
 */
#include "listen_address.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvel::serve {

// The caller owns the returned descriptor and has to close it.
int Listen(const std::string &address, std::string &error, bool &usage) {
    usage = true;
    // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:5000"
    // splits into "[::1]" and "5000".
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        error = "--listen takes ADDRESS:PORT, not '" + address + "'";
        return -1;
    }
    std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    // The brackets belong to the notation only; getaddrinfo wants the bare "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // The order matters: stoul runs only on one to five digits, so it can neither throw nor
    // overflow.
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 || std::stoul(port) > 65535) {
        error = "--listen: the port is 0 to 65535, not '" + port + "'";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (status != 0) {
        error = "--listen: " + host + ": " + ::gai_strerror(status);
        return -1;
    }
    // From here the text has been understood, so later faults come from the system; a host that
    // does not resolve still counts as a usage error.
    usage = false;
    // Only the first address found is tried, even when a name resolves to several.
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    int fault = errno;
    if (fd >= 0) {
        // A restart may listen again at once; a second listener is still refused.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
            // Saved before close, which may overwrite errno.
            fault = errno;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        error = "cannot listen on " + address + ": " + std::strerror(fault);
    }
    ::freeaddrinfo(found);
    return fd;
}

uint16_t BoundPort(int fd) {
    // Large enough for either address family; the family the system fills in decides how it is
    // read.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    if (bound.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
}

std::string PeerName(const void *address, unsigned length) {
    char host[NI_MAXHOST], port[NI_MAXSERV];
    // The numeric flags keep this from waiting on a name server lookup.
    if (::getnameinfo(static_cast<const sockaddr *>(address), length, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    return static_cast<const sockaddr *>(address)->sa_family == AF_INET6 ? "[" + std::string(host) + "]:" + port
                                                                         : std::string(host) + ":" + port;
}

}  // namespace zorvel::serve
