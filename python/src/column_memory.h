// The memory of one column handed to NumPy: a writable buffer whose bytes,
// once the arrays over it are gone, serve the next table's columns.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace zorvel::python {

extern PyTypeObject ColumnMemoryType;
int InitColumnMemoryType(PyObject *module);

// A new buffer object of `size` bytes, left unwritten; null with
// MemoryError set. `bytes` receives where to write them. Needs the GIL.
PyObject *NewColumnMemory(size_t size, uint8_t *&bytes);

}  // namespace zorvel::python
