// zorvel._core._table(kind, source, threads, **options): the rows of a
// stream from a path, a binary file object or a bytes-like object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "columns.h"

namespace zorvel::python {

PyObject *Table(PyObject *module, PyObject *args, PyObject *kwargs);

// Rows of a stream read from descriptor `fd` (a pipe or a device given by
// path) to its end or a signal; closes `fd`.
PyObject *TableOfDescriptor(int fd, const TableOptions &options);

}  // namespace zorvel::python
