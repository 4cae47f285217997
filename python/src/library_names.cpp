#include "library_names.h"

#include <cstdint>

#include <zorvel.h>

namespace zorvel::python {

PyObject *ReasonName(PyObject *, PyObject *arg) {
    const long reason = PyLong_AsLong(arg);
    if (reason == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    return PyUnicode_FromString(Zorvel_ReasonName(static_cast<int32_t>(reason)));
}

PyObject *ReasonText(PyObject *, PyObject *arg) {
    const long reason = PyLong_AsLong(arg);
    if (reason == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    return PyUnicode_FromString(Zorvel_ReasonText(static_cast<int32_t>(reason)));
}

PyObject *CodecName(PyObject *, PyObject *arg) {
    const unsigned long value = PyLong_AsUnsignedLong(arg);
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
        return nullptr;
    }
    return PyUnicode_FromString(Zorvel_CodecName(static_cast<uint32_t>(value)));
}

}  // namespace zorvel::python
