/*
 * Runs the server as one loop on one thread: each round moves the pieces that are due from the
 * streams into per-client queues, sends what the sockets take, closes finished clients, then
 * sleeps in ppoll until a due time, a socket or a signal. With a shared timeline one stream feeds
 * all joined clients and drops those that fall behind; otherwise each client has its own stream,
 * which pauses while its queue is full. Code that notices trouble only marks a client, and the
 * loop closes it later, so the list does not change while it is walked.
 */
#include "server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "counted_nouns.h"
#include "listen_address.h"

namespace zorvel::serve {
namespace {

// Global because a signal handler is handed nothing but the signal's number.
int gSignalPipe = -1;

// Runs in signal context, so it does no more than write one byte, which is async-signal-safe.
// errno is put back because the handler may interrupt code between a failed call and its look at
// errno. If the pipe is full the byte is lost without harm: others already wait there, and the
// loop stops at the first.
extern "C" void NoteSignal(int signal) {
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe, &number, 1);
    errno = saved;
}

void Say(const std::string &line) { std::fprintf(stderr, "zorvel-serve: %s\n", line.c_str()); }

// One connection and its unsent bytes, which are those of `queue` from `head` on. `gone` has it
// closed with whatever is still queued; `ending` lets the queue run out first.
struct Client {
    int fd = -1;
    uint64_t number = 0;
    std::unique_ptr<PacedStream> stream;  // its own stream; none on the shared timeline
    std::vector<uint8_t> queue;
    size_t head = 0;
    // Bytes the socket accepted, which is not yet proof that the peer has read them.
    uint64_t sent = 0;
    bool joined = false;      // shared timeline: taking pieces (from a unit's start on)
    bool readClosed = false;  // the client will send no more (it may still read)
    bool ending = false;      // its stream has ended: closed once the queue is sent
    bool gone = false;

    size_t Pending() const { return queue.size() - head; }
    // What waits for it here and in its socket's send queue, not yet taken.
    uint64_t Waiting() const {
        int inSocket = 0;
        // When the socket cannot be asked, only the queue here counts.
        if (::ioctl(fd, SIOCOUTQ, &inSocket) != 0 || inSocket < 0) {
            inSocket = 0;
        }
        return Pending() + static_cast<uint64_t>(inSocket);
    }
    // Cuts off the part already sent. Erasing moves the rest to the front, so it waits until more
    // than 1 MiB is sent and that is over half the buffer: with 3 of 4 MiB sent, 1 MiB moves; with
    // 1.5 of 4 MiB sent, nothing happens yet.
    void Compact() {
        if (head == queue.size()) {
            queue.clear();
            head = 0;
        } else if (head > (1u << 20) && head > queue.size() / 2) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }
    std::string Name() const { return "client " + std::to_string(number); }
};

// Sends what the client's queue holds until the socket takes no more.
void Flush(Client &client) {
    while (client.Pending() > 0 && !client.gone) {
        const size_t count = std::min<size_t>(client.Pending(), 1u << 20);
        const ssize_t sent = ::send(client.fd, client.queue.data() + client.head, count, MSG_NOSIGNAL);
        if (sent > 0) {
            client.head += static_cast<size_t>(sent);
            client.sent += static_cast<uint64_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket's buffer is full. The rest stays queued, and the loop asks for POLLOUT as
            // long as Pending() is above zero.
            break;
        } else {
            Say(client.Name() + " left after " + std::to_string(client.sent) + " bytes: " +
                (sent < 0 ? std::strerror(errno) : "connection closed"));
            client.gone = true;
        }
    }
    client.Compact();
}

// Reads and drops what a client sends; notes its end or a fault.
void Drain(Client &client) {
    // The content does not matter, but without reading it the socket would stay readable and wake
    // the loop again at once.
    char bytes[4096];
    for (;;) {
        const ssize_t got = ::recv(client.fd, bytes, sizeof bytes, 0);
        if (got > 0) {
            continue;
        }
        if (got == 0) {
            client.readClosed = true;  // a half close: it may still read
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Say(client.Name() + " left after " + std::to_string(client.sent) + " bytes: " + std::strerror(errno));
            client.gone = true;
        }
        return;
    }
}

// The -1 left in fd is the sign by which Serve takes the client off its list.
void Close(Client &client) {
    ::shutdown(client.fd, SHUT_WR);
    ::close(client.fd);
    client.fd = -1;
}

// Checks every recording before the server listens, so that a bad name stops the start and not a
// client's stream later. The descriptors stay open in `recordings`, where all streams share them.
bool OpenRecordings(const ServeOptions &options, std::vector<Recording> &recordings) {
    for (const std::string &name : options.recordings) {
        Recording recording{name, ::open(name.c_str(), O_RDONLY | O_CLOEXEC)};
        struct stat status {};
        std::string problem;
        // "-" is tried as a file name first; the hint about standard input appears only when no
        // such file exists.
        if (recording.fd < 0 && errno == ENOENT && name == "-") {
            problem = "standard input cannot be served (each client's stream reads a recording from its start): "
                      "give a file";
        } else if (recording.fd < 0 || ::fstat(recording.fd, &status) != 0) {
            problem = std::strerror(errno);
        } else if (!S_ISREG(status.st_mode)) {
            problem = "not a regular file (each client's stream reads it from its start)";
        } else {
            // A file can open and still fail to read, so one byte is tried. An empty file gives 0
            // here and is accepted.
            uint8_t byte;
            if (::pread(recording.fd, &byte, 1, 0) < 0) {
                problem = std::strerror(errno);
            }
        }
        if (!problem.empty()) {
            Say(name + ": " + problem);
            if (recording.fd >= 0) {
                ::close(recording.fd);
            }
            return false;
        }
        recordings.push_back(recording);
    }
    return true;
}

}  // namespace

// Returns 2 when the start fails, 1 when polling fails or a stream failed on the way, and 0
// otherwise. `recordings` must stay unchanged once streams exist, since they hold a reference to
// it.
int Serve(const ServeOptions &options) {
    std::vector<Recording> recordings;
    if (!OpenRecordings(options, recordings)) {
        return 2;
    }
    int signalEnds[2];
    // Non-blocking at both ends: the handler must not hang on a full pipe, nor the loop on an
    // empty one.
    if (::pipe2(signalEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
        Say(std::string("cannot make a pipe: ") + std::strerror(errno));
        return 2;
    }
    // Set before the first handler is installed, as the handler writes to it.
    gSignalPipe = signalEnds[1];
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        if (now.sa_handler == SIG_IGN) {
            continue;  // ignored when we started (nohup): it stays ignored
        }
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted file reads go on by themselves. ppoll is not restarted, but the byte in the
        // pipe would wake it anyway.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);  // a peer gone gives EPIPE from send instead

    std::string error;
    bool usage = false;
    const int listener = Listen(options.listen, error, usage);
    if (listener < 0) {
        Say(error);
        return 2;
    }
    // With port 0, as in the default address, the system picks the port, and this line tells the
    // caller which. It is flushed because output to a pipe would otherwise sit in the buffer.
    std::printf("%u\n", static_cast<unsigned>(BoundPort(listener)));
    std::fflush(stdout);

    std::unique_ptr<PacedStream> shared;
    // The shared timeline starts its clock here and runs on even while nobody is connected.
    if (options.fromNow) {
        shared = std::make_unique<PacedStream>(recordings, options.stream, Clock::now(),
                                               [](const std::string &line) { Say("timeline: " + line); });
    }
    std::vector<std::unique_ptr<Client>> clients;
    uint64_t served = 0;
    // A failed stream ends its client or the timeline, not the server; `failed` carries it to the
    // exit status.
    bool failed = false, timelineEnded = false;
    std::vector<uint8_t> piece;
    std::vector<pollfd> watched;
    // Out of descriptors: the listener stays readable, so it rests a while
    // instead of waking the loop again at once.
    Clock::time_point acceptAgain = Clock::time_point::min();
    for (;;) {
        // One time for the whole round, so that all streams are measured against the same moment.
        const Clock::time_point now = Clock::now();
        bool busy = false;  // more is due at once: poll without waiting
        if (shared && !timelineEnded) {
            // The timeline waits for nobody: a client whose queue is full is dropped.
            uint64_t produced = 0;
            while (shared->More() && shared->Due() <= now) {
                // After 8 MiB the timeline breaks off so that queues are flushed and sockets
                // polled; `busy` then makes the poll return at once and the next round goes on
                // from here.
                if (produced >= (8u << 20)) {
                    busy = true;
                    break;
                }
                piece.clear();
                bool unitStart = false;
                if (!shared->TakePiece(piece, unitStart)) {
                    break;
                }
                produced += piece.size();
                for (auto &client : clients) {
                    if (client->gone || client->ending) {
                        continue;
                    }
                    // A client starts at the beginning of a unit, never inside one: if it connects
                    // when a long packet is half handed out, it gets nothing until the next unit.
                    client->joined = client->joined || unitStart;
                    if (!client->joined) {
                        continue;
                    }
                    const uint64_t waiting = client->Waiting();
                    // Checked before the piece is added, so the queue can pass the limit by one
                    // piece: with 1 MiB allowed and one byte less waiting, a 256 KiB piece still
                    // goes in.
                    if (waiting >= options.queueLimit) {
                        Say(client->Name() + " dropped after " + std::to_string(client->sent) +
                            " bytes: it reads slower than the timeline (" + std::to_string(waiting) +
                            " bytes waiting, --queue " + std::to_string(options.queueLimit) + ")");
                        client->gone = true;
                        continue;
                    }
                    client->queue.insert(client->queue.end(), piece.begin(), piece.end());
                }
            }
            if (!shared->More()) {
                timelineEnded = true;
                // More() is false after the regular end and after a failure alike; the error text
                // tells them apart.
                if (!shared->error().empty()) {
                    Say("timeline: " + shared->error());
                    failed = true;
                }
                Say("the timeline has ended");
                for (auto &client : clients) {
                    client->ending = true;
                }
            }
        }
        for (auto &client : clients) {
            if (client->stream) {
                // Its own stream waits for it: a slow reader gets its packets late.
                PacedStream &stream = *client->stream;
                // Only the queue counts against the limit here, not the socket's buffer. A full
                // queue loses nothing, as the stream keeps its place until there is room.
                while (!client->ending && client->Pending() < options.queueLimit && stream.More() &&
                       stream.Due() <= now) {
                    bool unitStart = false;
                    // `unitStart` is of no use here: the client has had this stream from its first
                    // byte.
                    stream.TakePiece(client->queue, unitStart);
                }
                if (!client->ending && !stream.More()) {
                    client->ending = true;
                    if (!stream.error().empty()) {
                        Say(client->Name() + ": " + stream.error());
                        failed = true;
                    }
                }
            }
            Flush(*client);
            // Must follow Flush, which may just have emptied the queue or marked the client gone;
            // a client that left has already been reported there.
            if (client->ending && client->Pending() == 0 && !client->gone) {
                Say(client->Name() + ": stream ended, " + std::to_string(client->sent) + " bytes sent");
                client->gone = true;
            }
        }
        // Comes after every step above that can mark a client gone. Those marked below, after the
        // poll, are closed in the next round.
        for (auto &client : clients) {
            if (client->gone && client->fd >= 0) {
                Close(*client);
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const auto &c) { return c->fd < 0; }),
                      clients.end());
        // Without a shared timeline this stays false, and the loop runs until a signal or a poll
        // failure.
        if (timelineEnded && clients.empty()) {
            return failed ? 1 : 0;
        }

        // Wait for the next packet due, a socket, or a signal.
        Clock::time_point next = Clock::time_point::max();
        if (shared && !timelineEnded && shared->More()) {
            next = shared->Due();
        }
        for (auto &client : clients) {
            // A client with a full queue sets no wake time: its packet may be long overdue, and
            // the poll would return at once again and again. POLLOUT wakes the loop when there is
            // room.
            if (client->stream && !client->ending && client->Pending() < options.queueLimit &&
                client->stream->More()) {
                next = std::min(next, client->stream->Due());
            }
        }
        watched.clear();
        watched.push_back({signalEnds[0], POLLIN, 0});
        const bool accepting = !timelineEnded && Clock::now() >= acceptAgain;
        if (!timelineEnded && !accepting) {
            // Without this the loop could sleep past the rest while connections wait.
            next = std::min(next, acceptAgain);
        }
        // The entry stays even when nothing is asked of it, so that the clients always begin at
        // index 2.
        watched.push_back({listener, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (auto &client : clients) {
            // After a half close the socket stays readable for good, so POLLIN would wake the loop
            // endlessly. Errors and hang-ups are reported without being asked for.
            short events = client->readClosed ? 0 : POLLIN;
            if (client->Pending() > 0) {
                events |= POLLOUT;
            }
            watched.push_back({client->fd, events, 0});
        }
        timespec wait{};
        // Null lets ppoll wait without limit, for when nothing is due; a zero `wait` makes it
        // return at once.
        timespec *timeout = nullptr;
        if (busy) {
            timeout = &wait;
        } else if (next != Clock::time_point::max()) {
            // The due time may have passed during this round, and ppoll refuses a negative time. A
            // remainder of 1250000000 ns becomes 1 s and 250000000 ns.
            const auto left = std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count());
            wait.tv_sec = static_cast<time_t>(left / 1000000000);
            wait.tv_nsec = static_cast<long>(left % 1000000000);
            timeout = &wait;
        }
        // After EINTR the revents are still the zeros set above, so the checks below find nothing
        // and the next round polls again.
        if (::ppoll(watched.data(), watched.size(), timeout, nullptr) < 0 && errno != EINTR) {
            Say(std::string("poll: ") + std::strerror(errno));
            return 1;
        }
        // A signal comes before all other events; what is still queued for clients is not sent.
        if (watched[0].revents & POLLIN) {
            char number = 0;
            if (::read(signalEnds[0], &number, 1) == 1) {
                for (auto &client : clients) {
                    Close(*client);
                }
                const char *name = number == SIGINT    ? "SIGINT"
                                   : number == SIGTERM ? "SIGTERM"
                                   : number == SIGHUP  ? "SIGHUP"
                                                       : "a signal";
                Say(std::string("stopped by ") + name + " after " + recording::Counted(served, "client"));
                return failed ? 1 : 0;
            }
        }
        // `clients` has not changed since `watched` was filled, so entry i belongs to client i -
        // 2. New clients are added only after this loop for that reason.
        for (size_t i = 2; i < watched.size(); ++i) {
            Client &client = *clients[i - 2];
            if (watched[i].revents & (POLLERR | POLLHUP)) {
                Flush(client);  // says why it left
                // Flush says nothing when the queue is empty or the socket merely takes no more,
                // so the departure is reported here.
                if (!client.gone) {
                    Say(client.Name() + " left after " + std::to_string(client.sent) + " bytes");
                    client.gone = true;
                }
            } else if (watched[i].revents & POLLIN) {
                Drain(client);
            }
        }
        if (watched[1].revents & POLLIN) {
            // One POLLIN may stand for several connections, so it accepts until accept4 fails.
            for (;;) {
                sockaddr_storage peer{};
                socklen_t length = sizeof peer;
                const int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        Say(std::string("cannot take a client now: ") + std::strerror(errno));
                        acceptAgain = Clock::now() + std::chrono::milliseconds(200);
                    }
                    break;  // none left (EAGAIN), or the peer went before we took it
                }
                // Each packet leaves when it is due, not when Nagle's algorithm lets it.
                const int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                auto client = std::make_unique<Client>();
                client->fd = fd;
                // Numbers start at 1 and are not used again; the last one is also the count told
                // at the stop.
                client->number = ++served;
                const std::string name = client->Name();
                // The client's time starts at its connection. The callback takes a copy of the
                // name because it lives on in the stream after this block.
                if (!shared) {
                    client->stream = std::make_unique<PacedStream>(
                        recordings, options.stream, Clock::now(),
                        [name](const std::string &line) { Say(name + ": " + line); });
                }
                Say(name + " connected from " + PeerName(&peer, length));
                clients.push_back(std::move(client));
            }
        }
    }
}

}  // namespace zorvel::serve
