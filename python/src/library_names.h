// zorvel._core.reason_name, reason_text and codec_name: the library's
// names and sentences for its numbers.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

PyObject *ReasonName(PyObject *module, PyObject *reason);
PyObject *ReasonText(PyObject *module, PyObject *reason);
PyObject *CodecName(PyObject *module, PyObject *codecType);

}  // namespace zorvel::python
