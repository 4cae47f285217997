/*
 * Fetches the event classes from the Python package by name at each call and checks them before
 * use. Both lookups go through one helper that returns the checked tuple; the callers take their
 * own references from it and then drop it. The remaining two functions release and report those
 * references for the owner of the struct.
 */
#include "event_classes.h"

#include "packet_object.h"

namespace zorvel::python {
namespace {

constexpr Py_ssize_t kClassCount = 5;

// zorvel._EVENT_CLASSES (a new reference), or null with the error set.
// Two dictionary looks (sys.modules, the package's attributes): parse()
// makes them for every packet.
PyObject *Named(const ModuleState &state) {
    PyObject *package = PyDict_GetItemWithError(PyImport_GetModuleDict(), state.packageName);
    PyObject *named = package == nullptr ? nullptr : PyObject_GetAttr(package, state.eventClassesName);
    if (named == nullptr) {
        // An error other than a missing attribute is passed on as it is. A package absent from
        // sys.modules sets no error, and it ends in the same RuntimeError as a missing attribute.
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_AttributeError)) {
            return nullptr;
        }
        PyErr_Clear();
        PyErr_SetString(PyExc_RuntimeError, "zorvel._core is used without the zorvel package");
        return nullptr;
    }
    // The size is tested before any item is read. Only the first class is checked for its base;
    // the other four are taken as they are.
    if (!PyTuple_Check(named) || PyTuple_GET_SIZE(named) != kClassCount ||
        !PyType_Check(PyTuple_GET_ITEM(named, 0)) ||
        !PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(named, 0)), &PacketBaseType)) {
        Py_DECREF(named);
        PyErr_SetString(PyExc_TypeError, "zorvel._EVENT_CLASSES must start with a class derived from PacketBase");
        return nullptr;
    }
    return named;
}

}  // namespace

bool LookUpEventClasses(const ModuleState &state, EventClasses &classes) {
    PyObject *named = Named(state);
    if (named == nullptr) {
        return false;
    }
    // The order is that of the tuple in the package, not that of RowKind: skipped and truncated
    // come before damaged.
    PyObject **fields[kClassCount] = {reinterpret_cast<PyObject **>(&classes.packet), &classes.malformed,
                                      &classes.skipped, &classes.truncated, &classes.damaged};
    for (Py_ssize_t i = 0; i < kClassCount; ++i) {
        *fields[i] = Py_NewRef(PyTuple_GET_ITEM(named, i));
    }
    Py_DECREF(named);
    return true;
}

PyTypeObject *LookUpPacketClass(const ModuleState &state) {
    PyObject *named = Named(state);
    if (named == nullptr) {
        return nullptr;
    }
    PyObject *packet = Py_NewRef(PyTuple_GET_ITEM(named, 0));
    Py_DECREF(named);
    return reinterpret_cast<PyTypeObject *>(packet);
}

// Each field becomes null as it is released, so clearing twice does no harm.
void ClearEventClasses(EventClasses &classes) {
    Py_CLEAR(classes.packet);
    Py_CLEAR(classes.malformed);
    Py_CLEAR(classes.skipped);
    Py_CLEAR(classes.truncated);
    Py_CLEAR(classes.damaged);
}

int TraverseEventClasses(const EventClasses &classes, visitproc visit, void *arg) {
    Py_VISIT(classes.packet);
    Py_VISIT(classes.malformed);
    Py_VISIT(classes.skipped);
    Py_VISIT(classes.truncated);
    Py_VISIT(classes.damaged);
    return 0;
}

}  // namespace zorvel::python
