// zorvel._core.reason_name, reason_text, codec_name and media_class_names:
// the library's names and sentences for its numbers.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module_state.h"

namespace zorvel::python {

PyObject *ReasonName(PyObject *module, PyObject *reason);
PyObject *ReasonText(PyObject *module, PyObject *reason);
PyObject *CodecName(PyObject *module, PyObject *codecType);

// media_class_names: the library's media class names by number ("" for
// ZORVEL_MEDIA_UNKNOWN), for dataframe()'s categories and the packets'
// media_class, kept in `state` too. -1 on failure.
int AddMediaClassNames(PyObject *module, ModuleState &state);

}  // namespace zorvel::python
