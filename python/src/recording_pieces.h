// The calls zorvel.dask partitions a recording with: where it splits
// (_find_cuts) and the rows of one piece (_table_piece).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

// _table_piece(path, start, end, **options)
PyObject *TablePiece(PyObject *module, PyObject *args, PyObject *kwargs);
// _find_cuts(path, piece, max_packet_size)
PyObject *FindCutsMethod(PyObject *module, PyObject *args);

}  // namespace zorvel::python
