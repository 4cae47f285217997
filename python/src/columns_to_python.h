// The rows of a table handed to Python: {name: (column memory, NumPy
// dtype)}, which zorvel.table() views as NumPy arrays.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "columns.h"

namespace zorvel::python {

// The columns of `parts`, in column order, written without the GIL on up
// to `threads` threads, each filling the stretches of its parts. `coded`:
// dataframe()'s columns (codec, media_class and kind as numbers, time in
// nanoseconds, "_codec_names" when the codec column holds indexes).
PyObject *ColumnsToPython(const std::vector<Columns> &parts, unsigned threads, bool coded);
PyObject *ColumnsToPython(Columns &columns, bool coded);

// The MemoryError of a table whose rows or reader found no memory. Returns null.
PyObject *NoTableMemory();

}  // namespace zorvel::python
