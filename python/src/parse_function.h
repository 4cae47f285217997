// zorvel._core.parse(data, *, zone): one packet in a bytes-like object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

// A Packet, or MalformedPacket raised with the library's reason.
PyObject *Parse(PyObject *module, PyObject *args, PyObject *kwargs);

}  // namespace zorvel::python
