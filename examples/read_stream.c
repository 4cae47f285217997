/*
 * Reads a stream of packets with the library's reader and prints one line
 * per event: each packet (codec, UTC time, size) and each stretch of damage.
 *
 *   read_stream_c [FILE]
 *
 * FILE (or standard input without one: a pipe, a socket) holds packets back
 * to back, as a camera sends them; samples/ has some. Bytes are handed to
 * the reader as they arrive, in whatever pieces read() returns, and each
 * packet is printed as soon as its last byte is in.
 *
 * Exit status: 0 once the whole input was read, 1 when it could not be
 * read (or the reader ran out of memory). Damage is reported, not an error.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <zorvel.h>

/* "2023-11-15T02:15:00.999Z" */
static void FormatUtc(uint32_t seconds, uint32_t milliseconds, char *text, size_t size)
{
    const time_t time = (time_t)seconds;
    struct tm utc;
    char date[24] = "?";
    if (gmtime_r(&time, &utc) != NULL) {
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
    }
    snprintf(text, size, "%s.%03uZ", date, (unsigned)(milliseconds % 1000));
}

static void PrintPacket(const ZorvelStreamEvent *event)
{
    PacketInfoV3 info;
    char utc[48];
    memset(&info, 0, sizeof info);
    info.structSize = sizeof info;
    /* The packet lies in the reader's buffer, writable: the parse may settle
     * its time zone bytes there. */
    info.base.data = event->packet;
    printf("%" PRIu64 ": ", event->offset);
    if (Zorvel_ParseV3(&info) == ZORVEL_OK) {
        FormatUtc(info.utcTimestamp, info.base.milliseconds, utc, sizeof utc);
        printf("packet %s, %s, %" PRIu64 " bytes", Zorvel_CodecName(info.base.codecType), utc,
               event->size);
    } else {
        /* A framing that holds whose contents do not decode. */
        printf("packet does not decode (%s), %" PRIu64 " bytes",
               Zorvel_ReasonName(Zorvel_DiagnosePacket(event->packet, (size_t)event->packetBytes)),
               event->size);
    }
    if (event->isPrefix) {
        printf(", first %" PRIu64 " held", event->packetBytes);
    }
    printf("\n");
}

static void Print(const ZorvelStreamEvent *event)
{
    switch (event->kind) {
    case ZORVEL_EVENT_PACKET:
        PrintPacket(event);
        break;
    case ZORVEL_EVENT_SKIPPED:
        printf("%" PRIu64 ": skipped %" PRIu64 " bytes (%s)\n", event->offset, event->size,
               Zorvel_ReasonName(event->reason));
        break;
    case ZORVEL_EVENT_TRUNCATED:
        printf("%" PRIu64 ": truncated, %" PRIu64 " bytes present, %" PRIu64 " missing\n",
               event->offset, event->size, event->missing);
        break;
    case ZORVEL_EVENT_DAMAGED:
        /* Said after the packet at this offset, once a later start
         * contradicted its length word. */
        printf("%" PRIu64 ": damaged, the packet covered %" PRIu64 " of the %" PRIu64
               " bytes it claimed\n",
               event->offset, event->size, event->claimed);
        break;
    default:
        /* A kind of a later version of the library. */
        printf("%" PRIu64 ": event of kind %u, %" PRIu64 " bytes\n", event->offset,
               (unsigned)event->kind, event->size);
        break;
    }
}

/* Prints every event the reader has ready. */
static void Drain(ZorvelReader *reader)
{
    ZorvelStreamEvent event;
    memset(&event, 0, sizeof event);
    event.structSize = sizeof event;
    while (Zorvel_ReaderNext(reader, &event) == 1) {
        Print(&event);
    }
}

int main(int argc, char **argv)
{
    static uint8_t chunk[1 << 16];
    const char *name = argc > 1 ? argv[1] : "standard input";
    int fd = STDIN_FILENO;
    int failed = 0;
    ZorvelReader *reader = NULL;

    if (argc > 1) {
        fd = open(argv[1], O_RDONLY);
        if (fd < 0) {
            perror(argv[1]);
            return 1;
        }
    }
    /* NULL options: packets up to 64 MiB buffered whole, the search inside
     * packets on. */
    if (Zorvel_ReaderCreate(NULL, &reader) != ZORVEL_OK) {
        fprintf(stderr, "read_stream_c: no memory for a reader\n");
        return 1;
    }
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fprintf(stderr, "read_stream_c: %s: %s\n", name, strerror(errno));
            failed = 1;
            break;
        }
        if (got == 0) {
            break;
        }
        if (Zorvel_ReaderFeed(reader, chunk, (size_t)got) != ZORVEL_OK) {
            fprintf(stderr, "read_stream_c: out of memory\n");
            failed = 1;
            break;
        }
        Drain(reader);
        fflush(stdout); /* what arrived is shown now, also through a pipe */
    }
    /* The end of input (or of what could be read): the reader hands out
     * what it held back, then a truncated end or the last skipped bytes. */
    if (Zorvel_ReaderFinish(reader) != ZORVEL_OK) {
        failed = 1;
    }
    Drain(reader);
    Zorvel_ReaderDestroy(reader);
    if (fd != STDIN_FILENO) {
        close(fd);
    }
    return failed;
}
