// zorvel._core.reason_name, reason_text, codec_name and media_class_names:
// the library's names and sentences for its numbers.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

PyObject *ReasonName(PyObject *module, PyObject *reason);
PyObject *ReasonText(PyObject *module, PyObject *reason);
PyObject *CodecName(PyObject *module, PyObject *codecType);

// media_class_names: the library's media class names by number ("" for
// ZORVEL_MEDIA_UNKNOWN), for dataframe()'s categories. -1 on failure.
int AddMediaClassNames(PyObject *module);

}  // namespace zorvel::python
