/*
 * Decodes one packet and prints its fields.
 *
 *   decode_packet [FILE]
 *
 * FILE holds packets back to back, as a camera sends them (samples/ has
 * some); the first one is decoded. Without FILE, a packet built in here is.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zorvel.h>

/* An h264 packet: window 0 in the legacy motion block, then a TLV area with
 * a temperature alert (tag 1) and digital outputs 0x05 (tag 18), and four
 * payload bytes. */
static const uint8_t kBuiltInPacket[40] = {
    0x00, 0x00, 0x00, 0x24,       /* length word: 36 bytes follow */
    'h', '2', '6', '4',           /* codec code */
    0x00, 0x00,                   /* byte 8; byte 9 unused */
    0x20, 0x00, 0x08,             /* local time; no time zone; TLV area */
    0x65, 0x53, 0xF1, 0x00,       /* timestamp 1700000000 */
    0x00, 0x00,                   /* milliseconds */
    0x04,                         /* four extension words follow */
    /* window 0: alert, level 17, rect 10 20 300 400; windows 1, 2 absent */
    0xC8, 0x81, 0x40, 0xA2, 0x58, 0xC8, 0x10,
    0x00, 0x00, 0x00, 0x00,       /* zero bytes before the elements */
    0xE3,                         /* tag 1, one-byte form: alert */
    0x12, 0x02, 0x00, 0x05,       /* tag 18: outputs 0x05 */
    0xAB, 0xAB, 0xAB, 0xAB        /* payload */
};

static uint8_t *ReadFirstPacket(const char *path)
{
    FILE *file = fopen(path, "rb");
    uint8_t word[4];
    uint8_t *packet = NULL;
    uint32_t length;
    if (file == NULL) {
        perror(path);
        return NULL;
    }
    if (fread(word, 1, 4, file) == 4) {
        length = ((uint32_t)word[0] << 24) | ((uint32_t)word[1] << 16) |
                 ((uint32_t)word[2] << 8) | word[3];
        packet = (uint8_t *)malloc((size_t)length + 4);
        if (packet != NULL) {
            memcpy(packet, word, 4);
            if (fread(packet + 4, 1, length, file) != length) {
                free(packet);
                packet = NULL;
            }
        }
    }
    if (packet == NULL) {
        fprintf(stderr, "%s: no whole packet at the start\n", path);
    }
    fclose(file);
    return packet;
}

int main(int argc, char **argv)
{
    static uint8_t builtIn[sizeof kBuiltInPacket]; /* writable: the parse
                                                      settles bytes 11, 12 */
    PacketInfoV3 info;
    uint8_t *packet;
    uint32_t polygons = 0;
    int k;

    printf("zorvel %d.%d.%d\n", ZORVEL_VERSION_MAJOR, ZORVEL_VERSION_MINOR,
           ZORVEL_VERSION_PATCH);
    if (argc > 1) {
        packet = ReadFirstPacket(argv[1]);
        if (packet == NULL) {
            return 1;
        }
    } else {
        memcpy(builtIn, kBuiltInPacket, sizeof builtIn);
        packet = builtIn;
    }

    memset(&info, 0, sizeof info);
    info.base.data = packet;
    info.structSize = sizeof info;
    if (Zorvel_ParseV3(&info) != ZORVEL_OK) {
        fprintf(stderr, "malformed packet\n");
        return 1;
    }

    printf("codec %.4s (0x%x), header %u bytes, payload %u bytes\n",
           (const char *)packet + 4, (unsigned)info.base.codecType,
           (unsigned)info.base.headerLength, (unsigned)info.base.payloadLength);
    printf("time %u local, %u UTC; zone from the %s, %d s east, dst bias %d s\n",
           (unsigned)info.base.timestamp, (unsigned)info.utcTimestamp,
           info.timeZoneFromPacket ? "packet" : "host", (int)info.utcOffset,
           (int)info.dstBias);
    printf("I/O status 0x%x, temperature alert %u\n", (unsigned)info.base.ioStatus,
           (unsigned)info.temperatureAlert);
    if (info.base.codecType & 0xFF00u) {
        printf("audio: %u frames, %u Hz, %u channels\n", (unsigned)info.base.frameCount,
               (unsigned)info.base.sampleRate, (unsigned)info.base.channels);
    } else if (info.base.codecType & 0xFFu) {
        for (k = 0; k < 3; ++k) {
            const MotionWindowInfo *motion = &info.base.motion;
            if (motion->windowEnabled[k]) {
                printf("window %d: alert %d, level %u, rect %d %d %d %d\n", k,
                       (int)motion->windowAlert[k], (unsigned)motion->windowLevel[k],
                       motion->windowRect[k][0], motion->windowRect[k][1],
                       motion->windowRect[k][2], motion->windowRect[k][3]);
            }
        }
        Zorvel_GetPolygonMotionNumber(packet, info.base.headerLength, &polygons);
        printf("polygons: %u\n", (unsigned)polygons);
    }
    if (packet != builtIn) {
        free(packet);
    }
    return 0;
}
