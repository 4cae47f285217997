// The Python classes a stream's events are made of: zorvel/__init__.py
// defines them on top of this module (Packet derives from PacketBase) and
// names them in zorvel._EVENT_CLASSES. They are looked up in the calling
// interpreter's package when a reader or parse() starts, so a reloaded
// package's classes are the ones its readers hand out.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module_state.h"

namespace zorvel::python {

// Strong references, or all null.
struct EventClasses {
    PyTypeObject *packet;  // a subtype of PacketBase
    PyObject *malformed;
    PyObject *skipped;
    PyObject *truncated;
    PyObject *damaged;
};

// Fills `classes` (empty) from the package. False with RuntimeError set
// when zorvel._core is used without it, TypeError for classes that do not
// fit.
bool LookUpEventClasses(const ModuleState &state, EventClasses &classes);
// The packet class alone (a new reference), or null as above.
PyTypeObject *LookUpPacketClass(const ModuleState &state);
void ClearEventClasses(EventClasses &classes);
int TraverseEventClasses(const EventClasses &classes, visitproc visit, void *arg);

}  // namespace zorvel::python
