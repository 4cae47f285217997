// What a ZorvelReader handle is: the state machine, made in malloc'd
// memory so that running out of it is a status, not an abort.
#pragma once

#include "stream/stream_reader.h"
#include "zorvel.h"

struct ZorvelReader : zorvel::stream::StreamReader {
    using StreamReader::StreamReader;
};
