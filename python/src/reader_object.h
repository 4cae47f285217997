// zorvel.Reader: the library's stream reader, handing out Python events.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

extern PyTypeObject ReaderType;
int InitReaderType(PyObject *module);

}  // namespace zorvel::python
