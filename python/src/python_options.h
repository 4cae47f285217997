// The options every reading call takes (max_packet_size,
// search_inside_packets, zone), checked as Python callers expect.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "columns.h"

namespace zorvel::python {

// Reads the options from their Python values (any of them null: the
// default). False with TypeError or ValueError set.
bool OptionsFromPython(PyObject *maxPacketSize, PyObject *searchInsidePackets, PyObject *zone,
                       TableOptions &options);

}  // namespace zorvel::python
