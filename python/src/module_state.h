// What zorvel._core keeps for each interpreter that imports it: the
// package's exception classes, made when the module is made, in place of
// process-wide objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

namespace zorvel::python {

// The text of a packet's four code bytes, kept for the next packet with
// the same code.
struct CodecTextEntry {
    uint32_t key;    // the code bytes, the first highest
    PyObject *text;  // null: the entry is free
};

struct ModuleState {
    PyObject *malformedPacket;    // zorvel.MalformedPacket, a ValueError
    PyObject *fileCutShortError;  // zorvel.FileCutShortError, an OSError
    PyObject *packageName;        // "zorvel" and "_EVENT_CLASSES", interned,
    PyObject *eventClassesName;   // to look the event classes up (event_classes.h)
    PyObject *mediaClassNames;    // the library's names by class number, interned (a tuple)
    // Packets' codec texts: a recording holds few codes, and the codec is
    // read for every packet.
    CodecTextEntry codecTexts[16];
};

// The module's definition (zorvel_module.cpp): its state is a ModuleState.
extern PyModuleDef kCoreModule;

// The state of the calling interpreter's zorvel._core; null with a
// RuntimeError set when that interpreter has not imported it.
ModuleState *CoreState();

int TraverseCoreState(PyObject *module, visitproc visit, void *arg);
int ClearCoreState(PyObject *module);
void FreeCoreState(void *module);

}  // namespace zorvel::python
