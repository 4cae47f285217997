// The options every reading call takes (max_packet_size,
// search_inside_packets, zone), checked as Python callers expect.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstdint>

#include <zorvel.h>

#include "columns.h"

namespace zorvel::python {

// The largest packet a reader of `maxPacketSize` holds whole, as the
// library counts it (0: the default; below the read limit: the limit). The
// cut search must judge packet starts by the same size as the reader.
inline uint64_t EffectiveMaxPacketSize(uint64_t maxPacketSize) {
    if (maxPacketSize == 0) {
        return TableOptions{}.maxPacketSize;
    }
    return std::max<uint64_t>(maxPacketSize, ZORVEL_PACKET_READ_LIMIT);
}

// Reads the options from their Python values (any of them null: the
// default). False with TypeError or ValueError set.
bool OptionsFromPython(PyObject *maxPacketSize, PyObject *searchInsidePackets, PyObject *zone,
                       TableOptions &options);

// The same from the keywords of _table and _table_piece, with `_coded`
// (dataframe()'s columns). False with TypeError or ValueError set.
bool TableOptionsFromKeywords(PyObject *kwargs, TableOptions &options);

}  // namespace zorvel::python
