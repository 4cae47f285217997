/*
 * zorvel - decoder for the media packets of network cameras and video servers.
 *
 * A packet is one video frame, a run of audio frames or a metadata document
 * behind a 20-byte big-endian header and an extension area (legacy motion
 * windows, an audio block, TLV event elements, polygon motion). This library
 * turns it into plain records that the caller owns.
 *
 * THE PROMISE
 *   Packets come from network peers, so every byte is treated as hostile.
 *   Whatever the bytes hold, a call of this library
 *     - reads only what its contract gives it: a packet is the 4 + L bytes
 *       that its length word L announces (bytes 0 to 3 + L), a TLV area is
 *       exactly its stated length;
 *     - reads a packet's bytes 0 to min(4 + L, ZORVEL_PACKET_READ_LIMIT) - 1
 *       and no others, so a caller may hand any call just that prefix of a
 *       longer packet (the 1040 bytes of the largest header; the audio
 *       block ends before that);
 *     - writes only the records it is handed and the packet bytes that its
 *       comment below names (three calls write into a packet: AMR audio in
 *       Zorvel_Parse, header bytes 11 and 12 in the extended parse, and the
 *       pre-roll update);
 *     - never throws, never logs, keeps no state between calls but what a
 *       stream reader holds (ZorvelReader, made and released by the caller),
 *       and allocates only the polygon entry block of
 *       Zorvel_AllocatePolygonMotion and a stream reader's buffer.
 *   The caller's part: every pointer designates the memory the comment asks
 *   for (a writable packet of min(4 + L, ZORVEL_PACKET_READ_LIMIT) bytes at
 *   least; records of their full size, or of structSize for PacketInfoV3),
 *   kept alive for the call. The polygon calls that take a headerLength read
 *   below it: the one a parse reports (20 + 4*E) keeps them inside the
 *   packet's first ZORVEL_PACKET_READ_LIMIT bytes.
 *
 * THREADS
 *   The library has no threads and takes no locks. Calls on different
 *   packets and records may run in parallel. Calls that share a packet must
 *   not overlap when one of them writes into it; calls that share a record
 *   must not overlap at all. A stream reader belongs to one thread at a
 *   time; readers are independent of each other.
 *   The calls that need the host's time zone read TZ from the environment
 *   on every call. As with the C runtime's own getenv() and localtime(),
 *   changing the environment (setenv, putenv, unsetenv, or editing a
 *   string given to putenv) while another thread is inside a library call
 *   is a data race: change TZ while no call runs, and every thread's next
 *   call sees the new value.
 *
 * This header is valid C99 and C++. Records use natural alignment; the sizes
 * given in the comments are those of the 64-bit platforms (8-byte pointers)
 * and are part of the binary interface.
 */
#ifndef ZORVEL_H
#define ZORVEL_H

/* The records' layouts are those of 64-bit data models (8-byte pointers).
 * Checked before anything is included, so that another build gets one clear
 * error. */
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ != 8
#  error "zorvel.h serves 64-bit data models only (8-byte pointers)"
#else

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if !defined(__SIZEOF_POINTER__) && defined(UINTPTR_MAX)
#  if UINTPTR_MAX != 0xFFFFFFFFFFFFFFFFu
#    error "zorvel.h serves 64-bit data models only (8-byte pointers)"
#  endif
#endif

/* ------------------------------------------------------------------------ */
/* Version. CMake reads these three lines; the SONAME follows the major.     */
/* ------------------------------------------------------------------------ */
#define ZORVEL_VERSION_MAJOR 1
#define ZORVEL_VERSION_MINOR 3
#define ZORVEL_VERSION_PATCH 0

#define ZORVEL_VERSION_NUMBER                                              \
    (ZORVEL_VERSION_MAJOR * 10000 + ZORVEL_VERSION_MINOR * 100 +           \
     ZORVEL_VERSION_PATCH)

/* ------------------------------------------------------------------------ */
/* Export macro                                                              */
/* ------------------------------------------------------------------------ */
#if defined(ZORVEL_STATIC)
#  define ZORVEL_API
#elif defined(__GNUC__) || defined(__clang__)
#  define ZORVEL_API __attribute__((visibility("default")))
#else
#  define ZORVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Status codes. Every call returns a signed 32-bit status.                  */
/* ------------------------------------------------------------------------ */
/* The codes are plain int constants (int is int32_t on every platform this
 * header serves), so that they need no cast in C or C++. */

/** Success. */
#define ZORVEL_OK 0
/** Malformed packet; missing argument of an element decoder; extended parse
 *  of a video packet whose announced TLV area is empty; a pointer that
 *  Zorvel_Free does not recognise. */
#define ZORVEL_ERROR (-1)
/** Argument error (0x80000003): null pointer, zero length or capacity,
 *  wrong structSize. */
#define ZORVEL_E_ARGUMENT (-0x7FFFFFFF - 1 + 0x3)
/** The caller's capacity is below the polygon count (0x80060500). */
#define ZORVEL_E_CAPACITY (-0x7FFFFFFF - 1 + 0x60500)
/** Memory ran out (0x80000004): a stream reader could not be made or could
 *  not take the bytes fed; nothing changed (version 1.2). */
#define ZORVEL_E_MEMORY (-0x7FFFFFFF - 1 + 0x4)
/** Zorvel_ParseUpdatePreroll appended a pre-roll element. */
#define ZORVEL_PREROLL_APPENDED 1

/** Bit 16, ORed into a decoded value so that a value of 0 can be told from
 *  an absent element (VuExtInfo.tag0Value, VuExtInfo.tag24Value). */
#define ZORVEL_PRESENT_MARKER 0x10000u

/* ------------------------------------------------------------------------ */
/* Codec values                                                              */
/* ------------------------------------------------------------------------ */

/** Codec of a packet, from the four-character code of header bytes 4 to 7.
 *  Bits 0 to 7 are video codecs, bits 8 to 15 audio, bits 17 and 18 the two
 *  metadata forms. "G711" and "PCMU" both give CodecG711. */
typedef uint32_t CodecType;
enum {
    CodecJpeg = 0x1,     /* "jpeg" */
    CodecH263 = 0x2,     /* "h263" */
    CodecMp4v = 0x4,     /* "mp4v" */
    CodecH264 = 0x8,     /* "h264" */
    CodecH265 = 0x10,    /* "h265" */
    CodecDmyv = 0xFF,    /* "DMYV", every video bit */
    Codec7221 = 0x100,   /* "7221": 16000 Hz, 1 channel by default */
    Codec729a = 0x200,   /* "729A": 8000 Hz, 1 channel by default */
    CodecAac = 0x400,    /* "aac " */
    CodecGamr = 0x800,   /* "GAMR": 8000 Hz, 1 channel */
    CodecSamr = 0x1000,  /* "SAMR": 8000 Hz, 1 channel */
    CodecG711 = 0x2000,  /* "G711" and "PCMU": 8000 Hz, 1 channel */
    CodecPcma = 0x4000,  /* "PCMA": 8000 Hz, 1 channel */
    CodecG726 = 0x8000,  /* "G726" */
    CodecDmya = 0xFF00,  /* "DMYA", every audio bit: 8000 Hz, 1 channel */
    CodecMetx = 0x20000, /* "metx" */
    CodecMetj = 0x40000  /* "metj" */
};

/* ------------------------------------------------------------------------ */
/* Records                                                                   */
/* ------------------------------------------------------------------------ */

/** Three motion windows, index 0 to 2 in each array. 52 bytes. */
typedef struct MotionWindowInfo {
    int32_t windowEnabled[3];  /* 1 when the window is present */
    int32_t windowAlert[3];    /* alert bit of a present window */
    uint8_t windowLevel[3];    /* 7-bit level of a present window */
    int16_t windowRect[3][4];  /* four coordinates, coordinate 0 first */
} MotionWindowInfo;

/** Extra value of an audio packet. In an audio packet's PacketInfo it
 *  occupies the 24 bytes of motion.windowRect; read it with
 *  ZorvelReadAudioExt. 24 bytes.
 *  The record does not say whether the packet carries one: it does when
 *  header byte 20 bit 5 is set, (info->data[20] & 0x20) != 0 for a packet
 *  that decoded as audio (byte 20 then lies inside it). Without it the 24
 *  bytes hold zero after Zorvel_Parse, and what the caller left in them
 *  after an extended parse, which does not clear the record. */
typedef struct AudioExtInfo {
    uint32_t audioExtValue;  /* the 24-bit extra value of the audio block */
    uint8_t audioExtFlag;    /* byte 20 bit 4 */
    uint8_t reserved[19];    /* written as zero */
} AudioExtInfo;

/** The base record of one decoded packet. The caller sets data; the
 *  decoder fills the rest. 120 bytes. */
typedef struct PacketInfo {
    uint8_t *data;             /* first byte of the packet (caller) */
    uint32_t headerLength;     /* 20 + 4*E; payload at data + headerLength */
    uint32_t payloadLength;    /* L - 16 - 4*E bytes of payload */
    uint32_t codecType;        /* a CodecType value */
    uint32_t frameCount;       /* audio: N; video: 1; metadata: untouched */
    uint32_t byte8High;        /* header byte 8 bits 7..4 */
    uint32_t timestamp;        /* seconds, local time after decoding */
    uint32_t milliseconds;     /* header bytes 17..18 */
    uint32_t sameFrameSize;    /* audio: every frame has the first size */
    uint32_t sampleRate;       /* audio: Hz, default or rate block */
    uint8_t channels;          /* audio: default or rate block */
    uint32_t byte8Low;         /* byte 8 bits 3..0, widened by byte 10 bit 1 */
    uint32_t ioStatus;         /* four I/O bits of byte 10, or tag-18 mask */
    MotionWindowInfo motion;   /* video: legacy windows; audio: audioExt */
    uint32_t isLocalTime;      /* 1 after every decode past the codec check */
    uint32_t byte10Bit4;       /* header byte 10 bit 4 */
    uint32_t motionTrailerBit; /* video: trailer bit of the motion block */
} PacketInfo;

/** One decoded TLV element, handed to a TlvCallback. 32 bytes.
 *  value points at the first value byte: inside the caller's area, or at
 *  inlineValue of this same record for the short forms whose value bits are
 *  rearranged; it is null for an extended-length element of length 0. The
 *  bit field of an element is (*value >> bitShift). */
typedef struct TlvElement {
    uint32_t tag;
    uint32_t length;     /* number of value bytes */
    uint32_t bitShift;   /* 0 to 7 */
    uint32_t totalSize;  /* bytes of the whole element in the area */
    uint8_t inlineValue;
    uint8_t *value;
} TlvElement;

/** Callback of Zorvel_ParseLoop. Returns 0 to go on, anything else to stop
 *  after this element. The record belongs to the walker and is valid only
 *  during the call; value may be written through (it points into the
 *  caller's area or into the record), and so may the record itself: the
 *  walker takes the element's size before the call, so nothing a callback
 *  writes moves the walk.
 *  Version 1.0 declared the element const. C++ callers may keep callbacks of
 *  that form (an overload of Zorvel_ParseLoop below takes them). C has no
 *  overloads, and calling a function through a pointer of another type is
 *  undefined, so this header offers no cast: a C callback declared with
 *  const TlvElement * draws an incompatible-pointer warning (an error with
 *  -Werror and from GCC 14 on) until its parameter drops the const. */
typedef int32_t (*TlvCallback)(void *userData, TlvElement *element);

/** Results of the VU extension elements (tags 0, 16, 17, 24). 40 bytes. */
typedef struct VuExtInfo {
    uint32_t tag0Value;      /* 0, or bit field | ZORVEL_PRESENT_MARKER */
    uint32_t reserved;       /* never read or written by the library */
    uint32_t tag16Present;   /* 1 once a tag-16 element was decoded */
    uint16_t tag16Values[6]; /* the six numbers of the last tag-16 element */
    uint32_t tag24Value;     /* 0, or value bit 7 | ZORVEL_PRESENT_MARKER */
    MotionWindowInfo *motionWindows; /* filled by a tag-17 element; set by
                                        the caller, never null */
} VuExtInfo;

/** One decoded polygon of a polygon motion element (tag 20). 32 bytes;
 *  the alignment bytes are zero in every entry the library makes. */
typedef struct PolygonMotionEntry {
    uint8_t polygonId;
    int32_t valid;      /* 1 in every decoded entry */
    int32_t alert;      /* 0 or 1 */
    uint8_t level;      /* 0 to 127 */
    int16_t points[8];  /* the eight 16-bit values, in packet order */
} PolygonMotionEntry;

/** Header of an entry block of Zorvel_AllocatePolygonMotion; it lies 24
 *  bytes before the first entry. 24 bytes. */
typedef struct PolygonBlockHeader {
    uint32_t magic;       /* ZORVEL_BLOCK_MAGIC */
    uint32_t blockSize;   /* 24 + 32*N */
    void *self;           /* start of the allocation, this header */
    PolygonMotionEntry *entries; /* the first entry, 24 bytes in */
} PolygonBlockHeader;

#define ZORVEL_BLOCK_MAGIC 0x82455282u

/** Size of the full PacketInfoV3, and the offset where its extended part
 *  (the stretch whose presence depends on structSize) begins. */
#define ZORVEL_PACKETINFOV3_SIZE 264u
#define ZORVEL_PACKETINFOV3_EXTENDED_OFFSET 176u

/** The extended record. Begins with a complete PacketInfo. The caller sets
 *  base.data and structSize (the bytes it allocated, 264 for the full
 *  record, at least 176); the library never writes at or beyond structSize
 *  and never changes structSize or the reserved bytes. 264 bytes. */
typedef struct PacketInfoV3 {
    PacketInfo base;
    uint8_t reserved1[12];
    uint32_t structSize;
    uint8_t reserved2[40];
    /* extended part, from byte 176 */
    uint32_t timeZoneFromPacket; /* 1: packet's time zone; 0: host's */
    int32_t dstBias;             /* -3600 with daylight saving time, else 0 */
    int32_t utcOffset;           /* standard time - UTC, seconds east */
    uint32_t utcTimestamp;       /* timestamp - utcOffset + dstBias */
    VuExtInfo vuExt;             /* motionWindows = &base.motion */
    uint8_t *tlvData;            /* TLV area in the packet, or null */
    uint32_t tlvLength;
    uint32_t temperatureAlert;   /* tag-1 alert bit, 0 or 1 */
    uint8_t polygonCount;        /* set by the polygon calls */
    PolygonMotionEntry *polygons; /* the caller's array, polygon calls */
} PacketInfoV3;

/** Copies the audio extra value out of the storage it shares with
 *  info->motion.windowRect (meaningful for audio packets only). */
static inline AudioExtInfo ZorvelReadAudioExt(const PacketInfo *info)
{
    AudioExtInfo ext;
    memcpy(&ext, info->motion.windowRect, sizeof ext);
    return ext;
}

/* ======================================================================== */
/* Header decoding                                                           */
/* ======================================================================== */

/** Decodes the header of one packet into *info.
 *
 * Why the packet is writable: for AMR audio this call rewrites bytes of the
 * packet (below), and so do the extended parse and the pre-roll update. A
 * parse changes what the bytes say (the AMR rate block then says 8000 Hz
 * whatever it said before), so parse a copy of any bytes you also record or
 * forward, and keep the original for that.
 *
 * The payload starts at data + headerLength and holds payloadLength bytes
 * (the frame, the audio frames or the metadata document).
 *
 * Reads: info->data, the first byte of a complete packet of 4 + L bytes
 *   (or of its first ZORVEL_PACKET_READ_LIMIT bytes at least).
 * Writes: all 120 bytes of *info are cleared first (data is kept), then the
 *   header fields are filled: video packets get the three legacy motion
 *   windows and frameCount 1; audio packets the frame count, sample rate and
 *   channels (codec default, then the rate block) and the extra value;
 *   metadata packets the common fields only. A UTC timestamp (byte 10 bit 5
 *   clear) is converted to the host's local standard time, without daylight
 *   saving; isLocalTime is then 1.
 *   In the packet: for "SAMR" and "GAMR" audio with a rate block, the three
 *   rate bytes are overwritten with 0x00 0x1F 0x40 (8000 Hz) before they are
 *   read. Nothing else in the packet is written.
 * Results:
 *   ZORVEL_OK    decoded.
 *   ZORVEL_ERROR length word 0; length word below 16 + 4*E (so a packet
 *                shorter than 20 bytes never has byte 19 read); codec code
 *                not in the table (payloadLength is then already written);
 *                or the legacy motion block or the audio block, as their own
 *                bits and counts announce them, reaching past the end of the
 *                packet (byte 3 + L). In that last case the fixed-header
 *                fields are written, nothing of the block is, and the packet
 *                is not written.
 *   ZORVEL_E_ARGUMENT info or info->data null: nothing read but data,
 *                nothing written.
 * The blocks are read as they announce themselves even where E is too small
 * to hold them (their bytes then lie in the payload), as long as they lie
 * inside the packet.
 */
ZORVEL_API int32_t Zorvel_Parse(PacketInfo *info);

/** Lists the frame sizes of an audio packet.
 *
 * Reads: the audio block of the packet at packet: byte 21 (frame count N),
 *   byte 20 bit 7 (all frames the same size) and the sizes from byte 22 on.
 *   It does not look at the codec.
 * Writes: frameSizes[0] always, and frameSizes[1..N-1] when N is at least 2;
 *   so the array needs max(N, 1) entries. With byte 20 bit 7 set every entry
 *   is the first size.
 *   Bounded by the packet: a size whose bytes lie past byte 3 + L is written
 *   as 0, and a packet too short to hold byte 21 counts as N = 0.
 * Results: ZORVEL_OK; ZORVEL_E_ARGUMENT for packet or frameSizes null
 *   (nothing read or written).
 */
ZORVEL_API int32_t Zorvel_GetEveryAudioInfo(const uint8_t *packet,
                                            uint32_t *frameSizes);

/* ======================================================================== */
/* TLV walking                                                               */
/* ======================================================================== */

/** Walks a TLV area and calls onElement once per element, in area order.
 *
 * The walk itself only reads the area; it is writable (not const) because
 * element->value points into it and callbacks may write through it, as the
 * pre-roll update does. Callers with read-only bytes and a callback that
 * only reads may pass them; C++ callers can use zorvel::for_each_element,
 * which takes const, char and std::byte areas.
 *
 * Reads: exactly area[0 .. areaLength-1]; nothing when areaLength is 0.
 *   Every element delivered, with its value bytes, lies inside the area.
 * Writes: nothing itself; callbacks may write through element->value.
 * A malformed or truncated element ends the walk silently, as does a
 * nonzero result of the callback (after that element).
 * Results: ZORVEL_OK, whatever the area holds; ZORVEL_E_ARGUMENT, without
 * a walk, for area or onElement null with areaLength above 0. With
 * areaLength above 0, area must designate areaLength bytes.
 */
ZORVEL_API int32_t Zorvel_ParseLoop(uint8_t *area, uint32_t areaLength,
                                    TlvCallback onElement, void *userData);

#ifdef __cplusplus
} /* extern "C" */
/** C++ only: the same walk for a callback whose element is const (the form
 *  of version 1.0). It forwards each element through a TlvCallback of its
 *  own; nothing is cast. */
inline int32_t Zorvel_ParseLoop(uint8_t *area, uint32_t areaLength,
                                int32_t (*onElement)(void *userData,
                                                     const TlvElement *element),
                                void *userData)
{
    struct Forward {
        int32_t (*callback)(void *, const TlvElement *);
        void *userData;
        static int32_t Call(void *self, TlvElement *element)
        {
            Forward *forward = static_cast<Forward *>(self);
            return forward->callback(forward->userData, element);
        }
    };
    Forward forward = {onElement, userData};
    return Zorvel_ParseLoop(area, areaLength, &Forward::Call, &forward);
}
extern "C" {
#endif

/** Decodes an extended-length field (first byte 0xC0 to 0xFF).
 *
 * Reads: lengthByte[0 .. remaining-1] at most; remaining counts the bytes
 *   from the length byte to the end of the area, at least 1. Only bits 5..0
 *   of the length byte are looked at.
 * Writes: only *element, which must have tag set and totalSize holding the
 *   size of the tag field. On success length and bitShift are set, the
 *   length field and the value are added to totalSize, and value points at
 *   the first value byte; for length 0 value keeps what it held (null in a
 *   cleared record).
 * Results: ZORVEL_OK when the field and its value fit into remaining;
 *   ZORVEL_ERROR when they do not (the record is then partly written), and
 *   for remaining 0, without reading or writing anything;
 *   ZORVEL_E_ARGUMENT for lengthByte or element null (nothing read or
 *   written).
 */
ZORVEL_API int32_t Zorvel_GetTLV_ExtLen(uint8_t *lengthByte,
                                        uint32_t remaining,
                                        TlvElement *element);

/* ======================================================================== */
/* Element decoders                                                          */
/* ======================================================================== */

/** Fills *info from the VU extension elements of a TLV area.
 *
 * Reads: area[0 .. areaLength-1] only, through Zorvel_ParseLoop.
 * Writes, per element met (the last of a tag decides):
 *   tag 0:  tag0Value = (value >> bitShift) | ZORVEL_PRESENT_MARKER;
 *   tag 16: tag16Present = 1, tag16Values = six big-endian 16-bit numbers;
 *   tag 17: all 52 bytes of *info->motionWindows are cleared, then each
 *           10-byte window entry naming window 1, 2 or 3 fills that window
 *           (other window numbers are passed over);
 *   tag 24: tag24Value = (value bit 7) | ZORVEL_PRESENT_MARKER.
 *   Nothing else is written; the caller clears *info beforehand if it wants
 *   absent elements to read 0.
 * Short values: an element never has more read of it than its value bytes.
 *   A tag-0 or tag-24 element of length 0 and a tag-16 element of fewer
 *   than 12 value bytes are passed over. A tag-17 element uses the whole
 *   window entries it holds: with a count byte n and fewer than 1 + 10*n
 *   value bytes, only the complete entries are read; one of length 0 (no
 *   count byte) is passed over.
 * Results: ZORVEL_ERROR when info or info->motionWindows is null, or area
 *   is null with areaLength above 0 (nothing read or written); otherwise
 *   ZORVEL_OK. With areaLength 0 nothing is read and area may be null.
 */
ZORVEL_API int32_t Zorvel_ParseVUExt(const uint8_t *area, uint32_t areaLength,
                                     VuExtInfo *info);

/** Reads the temperature alert bit of the tag-1 elements of a TLV area.
 *
 * Reads: area[0 .. areaLength-1] only.
 * Writes: *result = (value >> bitShift) & 1 for each tag-1 element (the last
 *   decides); unchanged when the area holds none. A tag-1 element of length
 *   0 has no value byte and is passed over.
 * Results: ZORVEL_ERROR when area is null, areaLength is 0 or result is null
 *   (nothing read or written); otherwise ZORVEL_OK.
 */
ZORVEL_API int32_t Zorvel_ParseTemperatureAlert(const uint8_t *area,
                                                uint32_t areaLength,
                                                uint32_t *result);

/** Reads the digital output mask of the tag-18 elements of a TLV area.
 *
 * Reads: area[0 .. areaLength-1] only.
 * Writes: for each tag-18 element (the last decides) *result = the mask of
 *   value bytes 1 to 4, least significant byte first (value byte 0 is not
 *   used); 0 when the value has fewer than two bytes. Value bytes beyond the
 *   fourth mask byte (byte 5 on) do not fit the 32-bit mask and are ignored.
 *   Unchanged when the area holds no tag-18 element.
 * Results: ZORVEL_ERROR when area is null, areaLength is 0 or result is null
 *   (nothing read or written); otherwise ZORVEL_OK.
 */
ZORVEL_API int32_t Zorvel_ParseDO(const uint8_t *area, uint32_t areaLength,
                                  uint32_t *result);

/** Sets or clears the pre-roll bit of every tag-104 element, in place, and
 *  appends one when the bit is to be set and the area has none.
 *
 * Reads: area[0 .. areaLength-1].
 * Writes: bit 0 of the first value byte of each tag-104 element (bits 7..1
 *   kept); a tag-104 element of length 0 has no value byte of its own, is
 *   left as it is and does not count as met. When setPreroll is nonzero and
 *   no tag-104 element was met, the three bytes area[position-3 ..
 *   position-1] become 0x68 0x01 0x01. Nothing else: no length field, no
 *   header byte.
 * Arguments: position is an offset from area, at least 3, such that the
 *   three bytes before it belong to the caller's buffer; it need not lie
 *   inside the area. With areaLength 0 nothing is read, and with setPreroll
 *   nonzero the three bytes are still appended.
 * Results: ZORVEL_PREROLL_APPENDED (1) when it appended; ZORVEL_OK
 *   otherwise; ZORVEL_ERROR when position is below 3 (the append would
 *   write before the area), or area is null with areaLength above 0 or
 *   setPreroll nonzero: nothing is read or written then.
 */
ZORVEL_API int32_t Zorvel_ParseUpdatePreroll(uint8_t *area,
                                             uint32_t areaLength,
                                             uint32_t position,
                                             int32_t setPreroll);

/* ======================================================================== */
/* Polygon motion                                                            */
/* ======================================================================== */
/* Which call for which job:
 *
 *   job                              call                            allocates
 *   how many polygons, from bytes    Zorvel_GetPolygonMotionNumber   no
 *   the entries in a block you own   Zorvel_AllocatePolygonMotion,   one block
 *                                    released with Zorvel_Free
 *   the entries in your own array    Zorvel_ParsePolygonMotionEx     no
 *   does the count fit my capacity,  Zorvel_ParsePolygonMotion       no
 *   recorded in an extended record
 *
 * Zorvel_ParsePolygonMotion returns a count and no polygons on purpose: it
 * is the check before the copy. A caller with an array of fixed size learns
 * whether the packet's polygons fit (or how many entries it needs) and then
 * has them decoded into the array by Zorvel_ParsePolygonMotionEx. C++
 * callers get both at once, without allocation, from zorvel::polygons().
 *
 * These calls step over the legacy motion block themselves and look only at
 * the first polygon motion element (tag 20) of the TLV area, which they take
 * to be everything after the legacy motion block inside the header (bytes 20
 * to headerLength - 1, leading zero bytes dropped). They never read at or
 * beyond headerLength, nor past a tag-20 element's value:
 *   - a legacy motion block that does not fit in headerLength leaves no area
 *     (no polygons);
 *   - a polygon value shorter than 1 + 18*N bytes yields only the whole
 *     records it holds; one of length 0 (no count byte) holds none.
 * For a video packet the count these calls report is the number of entries
 * that Zorvel_ParsePolygonMotionEx writes for it. Zorvel_GetPolygonMotionNumber
 * does not look at the codec: for an audio or metadata packet whose
 * extension bytes happen to form a tag-20 element it reports that element's
 * count, while Zorvel_ParsePolygonMotionEx writes no entry. */

/** Decodes the polygons of a video packet into a new entry block.
 *
 * Reads: packet[0 .. headerLength-1] only.
 * Writes: *count, and *entries when the packet is video (codes "jpeg",
 *   "h263", "mp4v", "h264", "h265", "DMYV" with headerLength at least 8).
 *   On success with *count above 0, *entries is the first entry of a block
 *   that the caller owns and releases once with Zorvel_Free; otherwise
 *   *entries is null (or untouched for a packet that is not video).
 *   An allocation failure looks like a packet without polygons.
 * Results: ZORVEL_E_ARGUMENT when packet, entries or count is null or
 *   headerLength is 0 (nothing written); otherwise ZORVEL_OK.
 */
ZORVEL_API int32_t Zorvel_AllocatePolygonMotion(const uint8_t *packet,
                                                uint32_t headerLength,
                                                PolygonMotionEntry **entries,
                                                uint32_t *count);

/** Releases an entry block of Zorvel_AllocatePolygonMotion.
 *
 * entries is the pointer that call handed out, or null. The 24 bytes before
 * it are read through a probe that cannot fault (the kernel copies them:
 * process_vm_readv on the own process, or a pipe where a seccomp policy
 * refuses that call), so a release costs a few system calls on top of
 * free(). Unless the bytes can be read and begin with ZORVEL_BLOCK_MAGIC
 * nothing is released. Never pass entries to free() itself: it is not the
 * start of the allocation.
 * A block handed out is always released: where neither probe can run
 * (process_vm_readv refused and no file descriptor left for the pipe, e.g.
 * EMFILE), the 24 bytes are read directly. The guard against unreadable
 * pointers is then off: such a pointer faults instead of giving
 * ZORVEL_ERROR.
 * Results: ZORVEL_OK for null and for a released block; ZORVEL_ERROR when
 *   the bytes before entries cannot be read or do not hold the magic.
 * Outside the contract: a block released twice, or a pointer into memory
 * that holds the magic by chance, or a damaged heap; the magic identifies a
 * block of this library, it cannot tell a live block from a released one.
 */
ZORVEL_API int32_t Zorvel_Free(PolygonMotionEntry *entries);

/** Counts the polygons of the first polygon motion element of a packet.
 *
 * Reads: byte 19 (only when headerLength is above 20, since a shorter header
 *   holds no area anyway) and packet[20 .. headerLength-1]. The codec is not
 *   tested.
 * Writes: *number: 0 when byte 19 is 0, the area is empty or holds no
 *   tag-20 element; otherwise the whole records of the first one (its count
 *   byte, 0 to 255, when its value holds them all). Equal to what
 *   Zorvel_ParsePolygonMotionEx writes for video packets only: the bytes of
 *   a non-video packet are read the same way, so its count can be nonzero
 *   where Ex writes 0 entries.
 * Results: ZORVEL_E_ARGUMENT when packet or number is null (nothing
 *   written); otherwise ZORVEL_OK.
 */
ZORVEL_API int32_t Zorvel_GetPolygonMotionNumber(const uint8_t *packet,
                                                 uint32_t headerLength,
                                                 uint32_t *number);

/** Checks a packet's polygon count against a capacity and records it.
 *
 * Reads: record->structSize, codecType, data and headerLength of a record
 *   that an extended parse has filled, and data[20 .. headerLength-1].
 * Writes: record->polygonCount when the count fits, or *needed. It hands
 *   over no entries and does not touch record->polygons; use
 *   Zorvel_ParsePolygonMotionEx for the entries.
 * Results:
 *   ZORVEL_E_ARGUMENT record null, structSize not 264, needed null, capacity
 *                     0, or data null; nothing written.
 *   ZORVEL_OK         codecType 0x100 or more (not video): *needed = 0,
 *                     record unchanged; or count <= capacity:
 *                     polygonCount = count, *needed untouched.
 *   ZORVEL_E_CAPACITY count > capacity: *needed = count, record unchanged.
 */
ZORVEL_API int32_t Zorvel_ParsePolygonMotion(PacketInfoV3 *record,
                                             uint32_t capacity,
                                             uint32_t *needed);

/** Decodes a packet's polygons straight into the caller's array.
 *
 * Reads: record->data, headerLength and structSize, and data[0 ..
 *   headerLength-1].
 * Writes: array[0 .. count-1] (entries beyond the count untouched), then
 *   record->polygons = array and record->polygonCount = count. Allocates
 *   nothing. array needs room for the count that
 *   Zorvel_GetPolygonMotionNumber gives (at most 255).
 * Results:
 *   ZORVEL_E_ARGUMENT record null, data null, headerLength 0, structSize
 *                     below 264 (the record has no polygon fields), or
 *                     array null while there are entries to write; nothing
 *                     written.
 *   ZORVEL_OK         not a video packet (nothing written), or written as
 *                     above (count 0 leaves the array untouched).
 */
ZORVEL_API int32_t Zorvel_ParsePolygonMotionEx(PacketInfoV3 *record,
                                               PolygonMotionEntry *array);

/* ======================================================================== */
/* Extended parse                                                            */
/* ======================================================================== */

/** Decodes a packet into an extended record, settles its time zone and
 *  walks its TLV area.
 *
 * Reads: record->base.data (a complete, writable packet, or its first
 *   ZORVEL_PACKET_READ_LIMIT bytes at least) and
 *   record->structSize (S). The host's time zone comes from the C runtime,
 *   through a per-thread cache that takes no lock shared between threads.
 * Writes, in the record: the base part as Zorvel_Parse fills it but without
 *   clearing it first (fields a packet kind does not set keep the caller's
 *   values); the extended part (bytes 176 to S - 1): with S >= 264 zeroed
 *   and filled in place; with S below 264 built in a zeroed 264-byte
 *   working record and copied back, bytes 176 to S - 1, on success only.
 *   Nothing at or beyond S is ever written. A tag-17 element rewrites
 *   base.motion and a tag-18 element base.ioStatus, whatever S is.
 *   Time zone: the packet's own (header byte 11 bit 4, taken only once the
 *   settled flag, byte 12 bit 2, is set) or the host's standard offset and
 *   daylight saving state; utcTimestamp = timestamp - utcOffset + dstBias.
 *   dstBias of the host zone is -3600 under daylight saving time that moves
 *   the clocks ahead, whatever the shift (Lord Howe's half hour included:
 *   a local time there comes out 1800 seconds early; the packet-date call
 *   applies the real shift). Daylight saving time that sets the clocks
 *   back (the runtime's data count Irish winter time so, an hour behind
 *   Irish standard time) gets its real shift, +3600 for Dublin's winter,
 *   so that a local time is exact rather than two hours early.
 *   If the runtime cannot convert the current time, the host is taken to be
 *   without daylight saving time.
 *   In the packet: header bytes 11 and 12 receive the settled time zone
 *   (byte 12 bit 2 set; for the host zone byte 11 bit 4 set, bit 3 set under
 *   daylight saving time and never cleared, the quarter-hour index). For
 *   daylight saving time that sets the clocks back the index is that of the
 *   offset the clocks show, without bit 3 (which stands for an hour ahead),
 *   so a later parse of the bytes reads the same UTC time.
 * Results:
 *   ZORVEL_OK         decoded.
 *   ZORVEL_ERROR      malformed packet (as Zorvel_Parse; packet bytes 11
 *                     and 12 unchanged), or a video packet whose byte 12
 *                     bit 3 announces a TLV area that is empty, or that
 *                     has no room because the legacy motion block ends
 *                     past the header (tlvData is then null); bytes 11
 *                     and 12 are already rewritten, a short record keeps
 *                     its extended part.
 *   ZORVEL_E_ARGUMENT record null, structSize below 176 or base.data null:
 *                     nothing read but those two, nothing written.
 */
ZORVEL_API int32_t Zorvel_ParseV3(PacketInfoV3 *record);
/*
 * What the packet keeps. After a parse that gets past the header checks the
 * packet carries a settled time zone (byte 12 bit 2, with the host's zone in
 * bytes 11 and 12 when that was taken). A second parse of the same bytes
 * therefore takes the zone from the packet: timeZoneFromPacket is 1, the
 * offset is the written quarter-hour index, and dstBias is -3600 whenever
 * byte 11 bit 3 is set (also a bit 3 the packet came with while the host was
 * not in daylight saving time). Bytes recorded or forwarded after a parse
 * look to every later reader as if the camera had sent this host's zone:
 * parse a copy before recording or forwarding the bytes.
 *
 * Daylight saving time of the host zone is judged at the time of the call,
 * not at the packet's timestamp: this call is made for live streams, where
 * the two agree. Decoding a recording from another season gives today's
 * dstBias. For recordings use Zorvel_ParseV3_AtPacketDate (version 1.2),
 * which judges the host zone at each packet's own time.
 *
 * A packet whose timestamp came as UTC (header byte 10 bit 5 clear) is held
 * in base.timestamp as local standard time (Zorvel_Parse converts it without
 * daylight saving), yet utcTimestamp adds dstBias like for a local-time
 * packet: it comes out dstBias seconds off the packet's own UTC time (3600
 * seconds before it on a host in daylight saving time). The formula is kept as version 1.0 has it, for
 * the records already made with it; a caller who needs the exact UTC time
 * of such a packet reads it from header bytes 13 to 16 (big-endian seconds,
 * which no parse writes), or has Zorvel_ParseV3_AtPacketDate give it.
 *
 * The host time zone. Each thread keeps the host's standard offset and
 * daylight saving state in a cache of its own, refreshed at most once a
 * second and at once when the value of TZ changes (it is compared on every
 * call); no lock is shared between threads. The answers equal those of a
 * fresh tzset() and localtime_r() at the same second.
 */

/** As Zorvel_ParseV3, but the packet's own time zone (byte 11 bit 4) is
 *  taken whether or not its settled flag (byte 12 bit 2) is set.
 *
 *  When to use it: when the cameras are set to their own, correct time zone
 *  and send it, and that zone (not the receiving host's) is the one to
 *  believe, for instance on a server that receives cameras of other zones,
 *  or for a recording made straight from the cameras. Zorvel_ParseV3 takes a
 *  zone from the packet only once a parse has settled it and otherwise
 *  applies the host's zone: the right choice when the cameras' own zone
 *  settings cannot be trusted, or when the host stands where the cameras
 *  do. A packet without a zone (byte 11 bit 4 clear) gets the host's zone
 *  from both. */
ZORVEL_API int32_t Zorvel_ParseV3_NoCheckTimeZoneCorrect(PacketInfoV3 *record);

/* ======================================================================== */
/* Streams: framing, diagnosis, names (version 1.1)                          */
/* ======================================================================== */
/* None of these calls writes into the bytes it is given or keeps state;
 * they may run on the same bytes before or after any parse. */

/** A call reads a packet's bytes 0 to min(4 + L, ZORVEL_PACKET_READ_LIMIT) - 1
 *  and no others: 20 + 4*255 header bytes, and the audio block ends before
 *  that. A caller holding a longer packet may hand any call just this
 *  prefix; the results are those of the whole packet. */
#define ZORVEL_PACKET_READ_LIMIT 1040

/* Results of Zorvel_CheckPacketStart. */
#define ZORVEL_START_NONE          0 /* no packet starts here */
#define ZORVEL_START_PACKET        1 /* plausible header of a known codec; *size = 4 + L */
#define ZORVEL_START_UNKNOWN_CODEC 2 /* framing plausible, codec code not in the table; *size = 4 + L */
#define ZORVEL_START_NEED_MORE     3 /* *size more bytes are needed to tell */

/** Tells whether a packet header plausibly starts at bytes, and how long
 *  the packet is.
 *
 * Reads: bytes[0 .. min(available, 20) - 1] only.
 * Plausible framing, L being the length word (bytes 0 to 3) and E byte 19:
 *   L >= 16, 16 + 4*E <= L and 4 + L <= maxPacketSize. Nothing else is
 *   asked: the codec code only chooses between the two positive answers, so
 *   framing never depends on the codec table, and neither the blocks nor the
 *   bytes after the packet are looked at (a packet that frames well may
 *   still fail to decode; Zorvel_DiagnosePacket tells why).
 * Results:
 *   ZORVEL_START_PACKET         framing plausible, known codec; *size = 4 + L.
 *   ZORVEL_START_UNKNOWN_CODEC  framing plausible, codec code (bytes 4 to 7)
 *                               not in the table; *size = 4 + L.
 *   ZORVEL_START_NONE           no packet starts here; *size = 0. With fewer
 *                               than 20 bytes this comes as soon as the bytes
 *                               present rule a packet out: a length word
 *                               below 16 or above maxPacketSize - 4 once
 *                               bytes 0 to 3 are there, and at once for a
 *                               maxPacketSize below 20 (no packet fits).
 *   ZORVEL_START_NEED_MORE      fewer than 20 bytes and nothing ruled out
 *                               yet; *size = 20 - available.
 *   ZORVEL_E_ARGUMENT           size null, or bytes null with available
 *                               above 0; nothing read or written.
 * The answer depends only on the bytes present, never on how they arrived:
 * calling again with more bytes gives NEED_MORE or the final answer.
 */
ZORVEL_API int32_t Zorvel_CheckPacketStart(const uint8_t *bytes, size_t available,
                                           uint64_t maxPacketSize, uint64_t *size);

/* Diagnosis reasons (stable numbers). */
#define ZORVEL_REASON_NONE                     0 /* decodes (extended parse included) */
#define ZORVEL_REASON_SHORT_BUFFER             1 /* fewer bytes than the packet needs: below 4,
                                                    or below min(4 + L, ZORVEL_PACKET_READ_LIMIT) */
#define ZORVEL_REASON_LENGTH_BELOW_16          2 /* length word 0 to 15 */
#define ZORVEL_REASON_EXTENSION_PAST_LENGTH    3 /* 16 + 4*E above L */
#define ZORVEL_REASON_UNKNOWN_CODEC            4 /* code bytes 4 to 7 not in the codec table */
#define ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET 5 /* video: legacy motion block ends past 3 + L */
#define ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET  6 /* audio: the block ends past 3 + L */
#define ZORVEL_REASON_TLV_AREA_EMPTY           7 /* video, byte 12 bit 3, announced TLV area empty
                                                    or no room: only the extended parse fails */

/** Tells why a packet fails to decode.
 *
 * Reads: packet[0 .. min(available, 4 + L, ZORVEL_PACKET_READ_LIMIT) - 1]
 *   only; available counts the bytes the caller holds from packet on (the
 *   whole packet, or a prefix of at least min(4 + L, READ_LIMIT) bytes).
 * Result: the first reason Zorvel_ParseV3 would fail for on these bytes, in
 *   the order the decoder checks; ZORVEL_REASON_NONE when it succeeds.
 *   Zorvel_Parse fails for every reason but ZORVEL_REASON_TLV_AREA_EMPTY.
 *   The length word is checked first: a length word below 16 is
 *   ZORVEL_REASON_LENGTH_BELOW_16 once 4 bytes are there, whatever else is
 *   missing; any other packet whose bytes are not all there is
 *   ZORVEL_REASON_SHORT_BUFFER (also for available below 4, packet null
 *   included). Problems of the extended record itself (a null record, a
 *   structSize below 176) are not packet reasons.
 *   ZORVEL_E_ARGUMENT for packet null with available above 0.
 */
ZORVEL_API int32_t Zorvel_DiagnosePacket(const uint8_t *packet, size_t available);

/** The short name of a reason ("short-buffer", "length-below-16",
 *  "extension-past-length", "unknown-codec", "motion-block-past-packet",
 *  "audio-block-past-packet", "tlv-area-empty"; "none" for
 *  ZORVEL_REASON_NONE), or "" when reason is not one. Static storage. */
ZORVEL_API const char *Zorvel_ReasonName(int32_t reason);

/** A short English sentence for a reason ("fewer bytes than the packet
 *  needs", ...), or "" when reason is not one. Static storage. */
ZORVEL_API const char *Zorvel_ReasonText(int32_t reason);

/** The codec's four-character code as it stands in the packet, the one
 *  spelling for every tool ("aac " with its space; CodecG711 is "G711",
 *  which a "PCMU" packet gives too), or "" for a value that is no codec
 *  (0, or bits of several codecs). Static storage. */
ZORVEL_API const char *Zorvel_CodecName(uint32_t codecType);

/* Media classes of Zorvel_MediaClass. */
#define ZORVEL_MEDIA_UNKNOWN  0
#define ZORVEL_MEDIA_VIDEO    1
#define ZORVEL_MEDIA_AUDIO    2
#define ZORVEL_MEDIA_METADATA 3

/** The media class of a codec value: ZORVEL_MEDIA_VIDEO, _AUDIO or
 *  _METADATA for the values of the codec table (CodecDmyv is video,
 *  CodecDmya audio), ZORVEL_MEDIA_UNKNOWN for any other value. */
ZORVEL_API uint32_t Zorvel_MediaClass(uint32_t codecType);

/** "video", "audio" or "metadata" for ZORVEL_MEDIA_VIDEO, _AUDIO and
 *  _METADATA; "" otherwise (ZORVEL_MEDIA_UNKNOWN included). Static storage. */
ZORVEL_API const char *Zorvel_MediaClassName(uint32_t mediaClass);

/* ======================================================================== */
/* Exact time for recordings (version 1.2)                                   */
/* ======================================================================== */

/** As Zorvel_ParseV3, but a packet that takes the host's zone is judged by
 *  the host zone's rules at the packet's own time, its UTC time is exact,
 *  and the packet is not written into beyond what Zorvel_Parse writes
 *  (reading a recording does not change it).
 *
 *  Which call to use:
 *
 *  | bytes                               | call                                   |
 *  |-------------------------------------|----------------------------------------|
 *  | a live stream, host where cameras   | Zorvel_ParseV3: zone and daylight      |
 *  |   are                               |   saving as at the call (version 1.0)  |
 *  | a recording, read later or          | Zorvel_ParseV3_AtPacketDate: the host  |
 *  |   elsewhere                         |   zone's rules at each packet's time   |
 *  | cameras set to their own, correct   | Zorvel_ParseV3_NoCheckTimeZoneCorrect: |
 *  |   zone (a server for many zones)    |   the zone the packet carries          |
 *
 * Reads: what Zorvel_ParseV3 reads. The host's zone comes from the C
 *   runtime (the zone of TZ, or /etc/localtime with TZ unset) through a
 *   per-thread cache of the zone's intervals of constant offset: a change
 *   of TZ's value is seen on the next call; no lock is shared between
 *   threads once a thread has met the interval of a packet's time. With TZ
 *   unset the zone is /etc/localtime as a thread's cache found it: a
 *   replaced file is seen after a change of TZ, or by a new thread.
 * Writes, in the record: what Zorvel_ParseV3 writes, with these values.
 *   Zone: a zone the packet carries and has settled (byte 11 bit 4 and
 *   byte 12 bit 2) is taken as Zorvel_ParseV3 takes it: timeZoneFromPacket
 *   1, utcOffset its quarter-hour index, dstBias -3600 when byte 11 bit 3
 *   is set. Every other packet takes the host's zone (timeZoneFromPacket
 *   0) at the packet's own time, as the runtime's localtime_r() gives it
 *   for that instant (a local timestamp: the instant it is read as, below):
 *   utcOffset - dstBias is its tm_gmtoff, dstBias is 0
 *   exactly when its tm_isdst is 0, and utcOffset is the standard offset
 *   in force then (seconds east). dstBias is otherwise minus the zone's
 *   real daylight saving shift (-3600 in New York's July, -1800 in Lord
 *   Howe's summer, +3600 in Dublin's winter, which the runtime's data
 *   count as daylight saving time an hour behind standard time).
 *   The runtime gives no standard offset under daylight saving time; it is
 *   taken as the one that period was counted from: the standard time just
 *   before the period (looked for up to 2400 days back), also where clocks then stay as the period put them
 *   and that becomes standard time (Istanbul's summer of 2016 is +2 with
 *   dstBias -3600, and +3 standard time from 7 September; Whitehorse 2020,
 *   Damascus 2022 alike). Where that equals the local offset (the standard
 *   offset changed as the period began: EST to CDT in Knox, Indiana, in
 *   April 2006) it is the standard time just after the period, and where
 *   that is equal too, the runtime's `timezone` or else an hour behind the
 *   local offset (Buenos Aires 1999/2000: -03 all along, its summer -4
 *   with dstBias -3600). Daylight saving time never has a dstBias of 0.
 *   The answer depends on the packet's time and the zone alone, never on
 *   what the thread or another one parsed before.
 *   Times, for every packet: utcTimestamp = base.timestamp - utcOffset +
 *   dstBias (modulo 2^32), and it is exact:
 *   - a UTC timestamp (header byte 10 bit 5 clear) is its own utcTimestamp;
 *     base.timestamp holds it as local wall-clock time in the zone taken
 *     (utcTimestamp + utcOffset - dstBias), not as local standard time;
 *   - a local timestamp is kept in base.timestamp as the packet has it;
 *     utcTimestamp is the UTC time of that wall-clock time in the zone.
 *   The repeated and the skipped hour: a local time that a change of the
 *   host's offset makes ambiguous or skips is read with the offset in
 *   force just before that change. In the hour that an autumn change
 *   repeats that is the first pass, in daylight saving time (New York,
 *   01:30 on the first Sunday of November is 05:30Z, dstBias -3600); in the
 *   hour that a spring change skips it is standard time (02:30 on the
 *   second Sunday of March is 07:30Z, which clocks showed as 03:30 EDT;
 *   dstBias 0). A camera whose clock had not yet moved on stamps just that.
 *   In the packet: nothing but what Zorvel_Parse writes (the sample rate
 *   of AMR audio with a rate block); bytes 11 and 12 keep their values, so
 *   the same bytes parse the same way every time.
 * Results and failures: those of Zorvel_ParseV3, with the packet's bytes 11
 *   and 12 unchanged in every case. If the runtime cannot convert the
 *   packet's time, the host zone is taken without daylight saving time at
 *   the standard offset the runtime keeps (`timezone`).
 * Threads: as for Zorvel_ParseV3. Each thread keeps its own cache: the
 *   first packet of a thread in each interval of the zone (a season, up to
 *   128 days either way; a thread keeps 16) costs a few hundred conversions
 *   by the runtime, under its own lock (about 10 microseconds; up to a few
 *   hundred more in daylight saving time, looking for the standard time it
 *   was counted from); every later packet in it costs a lookup in the
 *   environment and no lock.
 */
ZORVEL_API int32_t Zorvel_ParseV3_AtPacketDate(PacketInfoV3 *record);

/* ======================================================================== */
/* Reading a stream (version 1.2)                                            */
/* ======================================================================== */

/** A stream reader: splits a byte stream fed in any chunks into packets,
 *  finds its way back to packets after damage, and accounts for every byte.
 *  Opaque; made by Zorvel_ReaderCreate, released by Zorvel_ReaderDestroy.
 *
 *  Use:
 *      ZorvelReader *reader;
 *      Zorvel_ReaderCreate(NULL, &reader);          (defaults)
 *      Zorvel_ReaderFeed(reader, bytes, count);     (any chunk, 1 byte up)
 *      ZorvelStreamEvent event;
 *      event.structSize = sizeof event;             (the rest the reader writes)
 *      while (Zorvel_ReaderNext(reader, &event) == 1) { ... }
 *      Zorvel_ReaderFinish(reader);                 (end of input)
 *      while (Zorvel_ReaderNext(reader, &event) == 1) { ... }
 *      Zorvel_ReaderDestroy(reader);
 *
 *  The events of a stream are the same whatever the chunks it is fed in,
 *  and come in the order of their offsets. They account for every byte
 *  exactly once: each byte lies in one of a packet whose claim stood
 *  (offset to offset + size), a damaged packet (offset to offset + size of
 *  its DAMAGED event), a skipped range or a truncated end. A packet event is
 *  followed by a DAMAGED event for the same offset when a packet taken
 *  later starts inside its claim; a prefix packet (above maxPacketSize) by
 *  nothing, a DAMAGED or a TRUNCATED event. A DAMAGED event without a
 *  packet event before it is a claim the input ended inside, contradicted
 *  by a packet taken inside it, or a claim within maxPacketSize decided
 *  contradicted before its end (below). Skipped ranges are exactly the
 *  bytes no other event covers.
 *
 *  The rules (R1 to R9; the reader's code and its reference model cite
 *  them by number).
 *   R1 Words. A header is plausible when L >= 16 and 16 + 4*E <= L; a
 *     "known" start has a codec code of the table, an "unknown" one four
 *     printable characters there. Where a claim ends, the bytes "confirm"
 *     it when they are the end of input or a known start.
 *   R2 In step (at the start, and after a packet whose claim stands): a
 *     known start is taken at once and handed out as soon as its last byte
 *     has arrived (a prefix of ZORVEL_PACKET_READ_LIMIT bytes above
 *     maxPacketSize, as soon as those have); an unknown start within
 *     maxPacketSize when its end is confirmed or is a header cut short by
 *     the end of input, so that a packet the decoder refuses still comes
 *     out when its framing is sound.
 *   R3 Decided before its end (searchInsidePackets): a known start in step
 *     within maxPacketSize whose claim holds a candidate (below) whose own
 *     claim ends on a known start that lies inside the claim too (its 20
 *     header bytes before the claim's end) is contradicted as soon as
 *     those bytes have arrived, whatever the claim's size: it is not
 *     handed out, and the search starts at its first candidate at once (a
 *     DAMAGED event, then the packets in step inside). This looks at the
 *     bytes inside the claim only, so it is the same for every chunking:
 *     a claim that holds such a pair is never handed out, also when all
 *     its bytes are there.
 *   R4 Inside every packet taken (searchInsidePackets), from its second
 *     byte to its end, the reader looks for candidates: known starts whose
 *     length word's top byte is 0. The first candidate within maxPacketSize
 *     whose own claim is confirmed, or ends exactly where the packet's
 *     claim ends, contradicts the packet: a length word damaged into
 *     another plausible one cannot take the packets after it with it.
 *   R5 A claim is in doubt when such a candidate is found, when the header
 *     where it ends is not taken (a packet that lost bytes; a header cut
 *     short by the end of input leaves it standing), or when the input
 *     ends inside it. One rule decides it: a search starts at its
 *     first candidate (one within maxPacketSize is remembered until the
 *     search inside is maxPacketSize past it, one above for good, decided
 *     alongside without keeping its bytes; with the search inside off, the
 *     packet's second byte when it is within maxPacketSize; none for a
 *     packet above maxPacketSize that the search took). A packet that this
 *     search takes inside the claim makes it a damaged packet that ends
 *     there; nothing taken inside it, the claim stands (or is a truncated
 *     end when the input ends inside it; a header cut short by the end of
 *     input after it is a truncated end of its own).
 *   R6 The search, after bytes where no packet starts: it takes the first
 *     known start that no confirmed candidate lies inside. One within
 *     maxPacketSize is taken whatever follows it (an undamaged packet before
 *     damage); one above is passed over unbuffered, its first
 *     ZORVEL_PACKET_READ_LIMIT bytes kept, and handed out as a prefix only
 *     when the header where it ends is the end of input, a known start, an
 *     unknown one within maxPacketSize or a header cut short by the end of
 *     input (else the search goes on at its end; or, when a candidate
 *     inside it is confirmed or the input ends inside it, at its first
 *     candidate within maxPacketSize, remembered as above, or at the
 *     confirmed one).
 *
 *  R7 Delay on live input (searchInsidePackets on): a packet comes out as
 *  soon as its last byte has arrived, also after damage, whatever a
 *  damaged length word claims, but for the first packet inside a damaged
 *  claim within maxPacketSize: that one waits for the 20 header bytes of
 *  the packet after it, which decide the claim (a claim above
 *  maxPacketSize is handed out as a prefix at once, and the packets inside
 *  it as they arrive). The search after a decision waits only where the
 *  bytes inside the claim hold a further candidate whose own end has not
 *  arrived. With the search inside off, a damaged claim holds what lies
 *  inside it until its end has arrived.
 *
 *  R8 Memory: a decision looks at most 2 * maxPacketSize + 20 bytes past the
 *  first byte the reader keeps, so its buffer holds at most that, plus the
 *  last chunk fed and 64 KiB (Zorvel_ReaderBufferedSize tells); memory a
 *  larger chunk took goes back once Zorvel_ReaderNext has answered 0 or at
 *  the next feed, so a reader that met one large chunk is back within the
 *  bound for the chunks after it. It keeps nothing of a pass over an
 *  oversized packet or over garbage but the bytes under examination. What
 *  this bound costs: inside a claim above maxPacketSize, a candidate that lies more than maxPacketSize
 *  before the packet that contradicts the claim (or before the end of
 *  input, when that comes inside the claim) is no longer held, so the
 *  packets found there may differ between two maxima that claim is above
 *  (whether such a claim stands is known only at its end, and keeping
 *  every candidate until then would hold the whole claim).
 *
 *  R9 Writing into a packet handed out is allowed (the library's parses do);
 *  the reader puts back the bytes the library writes (header bytes 11 and
 *  12, the AMR rate bytes) before it looks into the packet again. */
typedef struct ZorvelReader ZorvelReader;

/** Options of a reader. Callers set structSize to sizeof(ZorvelReaderOptions);
 *  the library reads only the fields structSize covers whole and takes the
 *  default of any other, so the record may grow. 16 bytes. */
typedef struct ZorvelReaderOptions {
    uint32_t structSize;          /* sizeof(ZorvelReaderOptions); at least 4 */
    uint32_t searchInsidePackets; /* 1 (the default) or 0; other values are refused */
    uint64_t maxPacketSize;       /* the largest packet (4 + L) buffered whole; 0: the
                                     default, 64 MiB; below ZORVEL_PACKET_READ_LIMIT
                                     counts as ZORVEL_PACKET_READ_LIMIT */
} ZorvelReaderOptions;

/* Kinds of ZorvelStreamEvent. */
#define ZORVEL_EVENT_PACKET    1 /* a packet: packet, packetBytes, offset, size = 4 + L */
#define ZORVEL_EVENT_SKIPPED   2 /* bytes where no packet starts: offset, size, reason */
#define ZORVEL_EVENT_TRUNCATED 3 /* the input ended inside a packet: offset, size (present), missing */
#define ZORVEL_EVENT_DAMAGED   4 /* a packet handed out earlier (or a claim the input ended
                                    inside, or one decided before its end) whose claim was
                                    contradicted: offset, size (bytes it really covered),
                                    claimed */

/** One event of a reader. Callers set structSize to sizeof(ZorvelStreamEvent)
 *  before Zorvel_ReaderNext; the library writes only the fields structSize
 *  covers. 64 bytes. */
typedef struct ZorvelStreamEvent {
    uint32_t structSize;  /* caller: sizeof(ZorvelStreamEvent) */
    uint32_t kind;        /* ZORVEL_EVENT_* */
    uint64_t offset;      /* where the event's bytes start in the stream (first byte fed: 0) */
    uint64_t size;        /* packet: 4 + L; skipped: bytes passed over; truncated: bytes
                             present; damaged: the bytes the packet really covered */
    uint64_t missing;     /* truncated: the bytes still lacking (when not even the length
                             word arrived: those the 20-byte header lacks); 0 otherwise */
    uint8_t *packet;      /* packet: the packet's bytes, writable, valid until the next
                             call on this reader; null for the other kinds */
    uint64_t packetBytes; /* packet: the bytes held at packet: size, or
                             ZORVEL_PACKET_READ_LIMIT for a prefix; 0 otherwise */
    uint64_t claimed;     /* damaged: 4 + L as its length word claimed; 0 otherwise */
    int32_t reason;       /* skipped: ZORVEL_REASON_* of the stream's first 20 bytes at
                             offset, read as a header: LENGTH_BELOW_16,
                             EXTENSION_PAST_LENGTH, UNKNOWN_CODEC, SHORT_BUFFER (fewer
                             than 20 bytes left in the stream), or NONE for a plausible
                             header that nothing confirmed; 0 otherwise */
    uint32_t isPrefix;    /* packet: 1 when only the first ZORVEL_PACKET_READ_LIMIT bytes
                             of a packet above maxPacketSize are held; 0 otherwise */
} ZorvelStreamEvent;

/** Makes a reader.
 *  Reads: *options (the fields its structSize covers), or nothing for NULL
 *  (the defaults). Writes: *reader, the new reader (NULL when memory ran
 *  out); the caller owns it and releases it with Zorvel_ReaderDestroy.
 *  Results: ZORVEL_OK; ZORVEL_E_ARGUMENT for reader NULL, an options
 *  structSize below 4 or searchInsidePackets above 1 (nothing made and,
 *  like every argument error, nothing written: *reader keeps its value);
 *  ZORVEL_E_MEMORY. */
ZORVEL_API int32_t Zorvel_ReaderCreate(const ZorvelReaderOptions *options, ZorvelReader **reader);

/** Appends bytes[0 .. count-1] to the stream; the reader copies what it may
 *  still need of them before it returns.
 *  Results: ZORVEL_OK (also for count 0, bytes then not read);
 *  ZORVEL_E_ARGUMENT for reader NULL or bytes NULL with count above 0;
 *  ZORVEL_ERROR after Zorvel_ReaderFinish (nothing taken); ZORVEL_E_MEMORY
 *  when the buffer could not grow: nothing of these bytes was taken, the
 *  events before stay as they were, and the call may be repeated. */
ZORVEL_API int32_t Zorvel_ReaderFeed(ZorvelReader *reader, const uint8_t *bytes, size_t count);

/** Feeds bytes the caller keeps in memory (a mapped file) without copying
 *  them: they stay valid, and unchanged but for what parses write into the
 *  packets handed out, until the next Zorvel_ReaderFeed* call on this reader
 *  (which copies what the reader still needs of them) or its destruction.
 *  Packet events may point into them. No copy is made when the reader
 *  holds nothing from before (at the start, after a packet that ended the
 *  previous bytes): a whole file fed in one call is never copied. When it
 *  holds bytes from before (a packet whose last positions the search
 *  inside reads with the next bytes, a packet still arriving), it copies
 *  those with the new bytes up to the end of the packet still arriving
 *  (at least 20 of them), and hands out the rest where it lies.
 *  Results: those of Zorvel_ReaderFeed. */
ZORVEL_API int32_t Zorvel_ReaderFeedInPlace(ZorvelReader *reader, uint8_t *bytes, size_t count);

/** The end of the input: Zorvel_ReaderNext then hands out what is left.
 *  Results: ZORVEL_OK (also when called again); ZORVEL_E_ARGUMENT for
 *  reader NULL. */
ZORVEL_API int32_t Zorvel_ReaderFinish(ZorvelReader *reader);

/** Writes the next event into *event.
 *  Reads: event->structSize. Writes: the fields of *event that structSize
 *  covers (every field of this version's record: a packet event's packet,
 *  and the fields of the other kinds set to 0).
 *  Results: 1 when an event was written; 0 when none is ready (feed more,
 *  or after Zorvel_ReaderFinish: none ever again); ZORVEL_E_ARGUMENT for
 *  reader or event NULL or a structSize below 64 (nothing written, no event
 *  taken). */
ZORVEL_API int32_t Zorvel_ReaderNext(ZorvelReader *reader, ZorvelStreamEvent *event);

/** Writes the next events into events[0 .. capacity-1]: the same events,
 *  in the same order, as calls of Zorvel_ReaderNext would hand out one by
 *  one, for every chunking, at the cost of one call for many.
 *  Reads: events[0].structSize, the size of every record in the array and
 *  its stride (sizeof(ZorvelStreamEvent), or a newer header's larger
 *  record); nothing for capacity 0. Writes: *count, and in each of the
 *  first *count records its structSize (the stride) and the fields of this
 *  version's record as Zorvel_ReaderNext does (a record's further fields
 *  are kept); the records after them are not touched.
 *  Every packet of the batch stays valid, with its bytes as handed out,
 *  until the next call on this reader, which puts back what the library's
 *  parses wrote into them before it looks into them again. To keep that
 *  true, a packet whose bytes the reader may look into again (one found
 *  after damage; with searchInsidePackets off, every packet) is followed
 *  in its batch by packets in step only, so a batch may hold fewer events
 *  than are ready: only a *count of 0 means that none is. Memory a large
 *  chunk took goes back when a call hands out no event, as with
 *  Zorvel_ReaderNext's 0, or at the next feed.
 *  Results: ZORVEL_OK (*count from 0, none ready: feed more, or after
 *  Zorvel_ReaderFinish none ever again, up to capacity); ZORVEL_E_ARGUMENT
 *  for reader or count NULL, events NULL with capacity above 0, or a
 *  structSize below 64 or not a multiple of 8 (nothing written, no event
 *  taken). Capacity 0 takes nothing and sets *count to 0. (Version 1.3.) */
ZORVEL_API int32_t Zorvel_ReaderNextBatch(ZorvelReader *reader, ZorvelStreamEvent *events,
                                          size_t capacity, size_t *count);

/** The bytes of memory the reader's buffer takes now (bytes fed in place
 *  are the caller's and not counted); 0 for NULL. */
ZORVEL_API uint64_t Zorvel_ReaderBufferedSize(const ZorvelReader *reader);

/** Releases a reader and its buffer; NULL is ignored. Packets handed out
 *  by it are gone with it. */
ZORVEL_API void Zorvel_ReaderDestroy(ZorvelReader *reader);

/* ======================================================================== */
/* The library's version and codec table at run time (version 1.3)           */
/* ======================================================================== */

/** The version of the library the program runs with, as
 *  ZORVEL_VERSION_NUMBER spells it (major * 10000 + minor * 100 + patch,
 *  10300 for 1.3.0). The macro is the version of the header a program was
 *  built with; the two differ when it runs with a newer library. */
ZORVEL_API uint32_t Zorvel_VersionNumber(void);

/** The same version as text, "1.3.0". Static storage. */
ZORVEL_API const char *Zorvel_VersionString(void);

/** One row of the codec table (Zorvel_CodecAt). */
typedef struct ZorvelCodecInfo {
    uint32_t structSize;  /* caller: sizeof(ZorvelCodecInfo) */
    uint32_t codecType;   /* the Codec* value that packets of the code give */
    uint32_t mediaClass;  /* ZORVEL_MEDIA_VIDEO, _AUDIO or _METADATA */
    uint32_t reserved;    /* 0 */
    const char *name;     /* the four-character code as packets hold it
                             ("aac " with its space; "PCMU"), static storage */
} ZorvelCodecInfo;

/** The number of rows of the codec table: one per four-character code the
 *  library knows. Two codes may share a value ("G711" and "PCMU" both give
 *  CodecG711, which Zorvel_CodecName calls "G711"). */
ZORVEL_API size_t Zorvel_CodecCount(void);

/** Row index (0 to Zorvel_CodecCount() - 1) of the codec table, in a fixed
 *  order, into *info. Set info->structSize to sizeof(ZorvelCodecInfo) first;
 *  a larger structSize (a newer header) keeps its further fields. ZORVEL_OK;
 *  ZORVEL_E_ARGUMENT for a null info or a structSize below 24; ZORVEL_ERROR
 *  for an index past the end (info untouched). */
ZORVEL_API int32_t Zorvel_CodecAt(size_t index, ZorvelCodecInfo *info);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* 64-bit data model */

#endif /* ZORVEL_H */
