// zorvel._core: the compiled part of the zorvel package. The library is
// linked in; the package's Python modules build on what this one exports.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <zorvel.h>

#include "byte_sources.h"
#include "column_memory.h"
#include "library_names.h"
#include "packet_object.h"
#include "parse_function.h"
#include "reader_object.h"
#include "recording_pieces.h"
#include "table_function.h"

namespace zorvel::python {
namespace {

PyObject *Register(PyObject *, PyObject *args) {
    PyObject *packet = nullptr;
    if (!PyArg_ParseTuple(args, "O!OOOOO", &PyType_Type, &packet, &eventClasses.malformed, &eventClasses.skipped,
                          &eventClasses.truncated, &eventClasses.damaged, &eventClasses.malformedPacket)) {
        return nullptr;
    }
    if (!PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(packet), &PacketBaseType)) {
        PyErr_SetString(PyExc_TypeError, "the packet class must derive from PacketBase");
        return nullptr;
    }
    for (PyObject *kept : {packet, eventClasses.malformed, eventClasses.skipped, eventClasses.truncated,
                           eventClasses.damaged, eventClasses.malformedPacket}) {
        Py_INCREF(kept);  // kept for the life of the interpreter
    }
    eventClasses.packet = reinterpret_cast<PyTypeObject *>(packet);
    Py_RETURN_NONE;
}

PyMethodDef kFunctions[] = {
    {"_register", Register, METH_VARARGS, nullptr},
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Parse)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"_table", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Table)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"_table_piece", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(TablePiece)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"_find_cuts", FindCutsMethod, METH_VARARGS, nullptr},
    {"reason_name", ReasonName, METH_O, nullptr},
    {"reason_text", ReasonText, METH_O, nullptr},
    {"codec_name", CodecName, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "zorvel._core", "The compiled part of the zorvel package.", -1,
                       kFunctions, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace zorvel::python

PyMODINIT_FUNC PyInit__core(void) {
    using namespace zorvel::python;
    PyObject *module = PyModule_Create(&kModule);
    if (module == nullptr) {
        return nullptr;
    }
    char version[32];
    PyOS_snprintf(version, sizeof version, "%d.%d.%d", ZORVEL_VERSION_MAJOR, ZORVEL_VERSION_MINOR,
                  ZORVEL_VERSION_PATCH);
    if (InitPacketType(module) < 0 || InitByteSourceType(module) < 0 || InitColumnMemoryType(module) < 0 || InitReaderType(module) < 0 ||
        PyModule_AddStringConstant(module, "library_version", version) < 0 ||
        PyModule_AddIntConstant(module, "PACKET_READ_LIMIT", ZORVEL_PACKET_READ_LIMIT) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
