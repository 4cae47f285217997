// Until the library's 1.1 calls are on this branch: the same contract,
// answered from the 1.0 calls, so the inspector builds against either.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zorvel.h>

#ifndef ZORVEL_PACKET_READ_LIMIT
// Size of the scratch copy the diagnosis decodes from, so packets up to this long are copied
// whole.
#define ZORVEL_PACKET_READ_LIMIT 1040
#define ZORVEL_START_NONE 0
#define ZORVEL_START_PACKET 1
#define ZORVEL_START_UNKNOWN_CODEC 2
#define ZORVEL_START_NEED_MORE 3
// The reason values run from 0 without a gap because they index the table of names and texts.
#define ZORVEL_REASON_NONE 0
#define ZORVEL_REASON_SHORT_BUFFER 1
#define ZORVEL_REASON_LENGTH_BELOW_16 2
#define ZORVEL_REASON_EXTENSION_PAST_LENGTH 3
#define ZORVEL_REASON_UNKNOWN_CODEC 4
#define ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET 5
#define ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET 6
#define ZORVEL_REASON_TLV_AREA_EMPTY 7
#define ZORVEL_MEDIA_UNKNOWN 0
#define ZORVEL_MEDIA_VIDEO 1
#define ZORVEL_MEDIA_AUDIO 2
#define ZORVEL_MEDIA_METADATA 3
// Turns on the definitions in stream_api_stand_in.cpp; when the library brings its own limit
// macro, this block neither sets it nor declares the calls.
#define ZORVEL_STAND_IN 1

int32_t Zorvel_CheckPacketStart(const uint8_t *bytes, size_t available, uint64_t maxPacketSize,
                                uint64_t *size);
int32_t Zorvel_DiagnosePacket(const uint8_t *packet, size_t available);
const char *Zorvel_ReasonName(int32_t reason);
const char *Zorvel_ReasonText(int32_t reason);
const char *Zorvel_CodecName(uint32_t codecType);
uint32_t Zorvel_MediaClass(uint32_t codecType);
const char *Zorvel_MediaClassName(uint32_t mediaClass);
#endif
