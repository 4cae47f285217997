/*
 * Turns the library's numbers into its own names and sentences, as Python strings. The three
 * lookups work from their argument alone, while the media class names are built once into a tuple
 * that the module and its state share.
 */
#include "library_names.h"

#include <cstdint>

#include <zorvel.h>

namespace zorvel::python {

PyObject *ReasonName(PyObject *, PyObject *arg) {
    const long reason = PyLong_AsLong(arg);
    // -1 is also a number that a caller can pass, so only a pending error marks a failed
    // conversion.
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

int AddMediaClassNames(PyObject *module, ModuleState &state) {
    PyObject *names = PyTuple_New(ZORVEL_MEDIA_METADATA + 1);
    for (uint32_t mediaClass = 0; names != nullptr && mediaClass <= ZORVEL_MEDIA_METADATA; ++mediaClass) {
        PyObject *name = PyUnicode_InternFromString(Zorvel_MediaClassName(mediaClass));
        if (name == nullptr) {
            Py_CLEAR(names);
            break;
        }
        PyTuple_SET_ITEM(names, mediaClass, name);
    }
    if (names == nullptr) {
        return -1;
    }
    // The state takes over the tuple's first reference and the module adds its own, so
    // ClearCoreState still has one to release when the add fails.
    state.mediaClassNames = names;
    return PyModule_AddObjectRef(module, "media_class_names", names);
}

}  // namespace zorvel::python
