// The package's exception classes, made in C for each interpreter's
// module: zorvel.MalformedPacket (a ValueError) and
// zorvel.FileCutShortError (an OSError).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module_state.h"

namespace zorvel::python {

// Makes both classes, keeps them in `state` and adds them to `module`.
// -1 with a Python error set on failure.
int AddExceptions(PyObject *module, ModuleState &state);

}  // namespace zorvel::python
