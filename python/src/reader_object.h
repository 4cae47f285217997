// zorvel.Reader: the library's stream reader, handing out Python events.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

// The Python classes the events are made of (set by zorvel/__init__.py
// through _core._register before any reader runs).
struct EventClasses {
    PyTypeObject *packet = nullptr;  // a subtype of PacketBase
    PyObject *malformed = nullptr;
    PyObject *skipped = nullptr;
    PyObject *truncated = nullptr;
    PyObject *damaged = nullptr;
    PyObject *malformedPacket = nullptr;  // the exception parse() raises
};
extern EventClasses eventClasses;

extern PyTypeObject ReaderType;
int InitReaderType(PyObject *module);

}  // namespace zorvel::python
