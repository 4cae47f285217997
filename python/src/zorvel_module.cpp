// zorvel._core: the compiled part of the zorvel package. The library is
// linked in; the package's Python modules build on what this one exports.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <zorvel.h>

#include "byte_sources.h"
#include "column_memory.h"
#include "exceptions.h"
#include "library_names.h"
#include "line_shape_names.h"
#include "module_state.h"
#include "packet_object.h"
#include "parse_function.h"
#include "reader_object.h"
#include "recording_pieces.h"
#include "table_function.h"

namespace zorvel::python {
namespace {

PyMethodDef kFunctions[] = {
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
    {"line_object", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(LineObject)), METH_FASTCALL,
     nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// One-phase init with a state of its own: the static types stay shared by
// the interpreters, as before; what Python code can change or tell apart
// (the exception classes) is each interpreter's.
PyModuleDef kCoreModule = {PyModuleDef_HEAD_INIT,
                           "zorvel._core",
                           "The compiled part of the zorvel package.",
                           sizeof(ModuleState),
                           kFunctions,
                           nullptr,
                           TraverseCoreState,
                           ClearCoreState,
                           FreeCoreState};

}  // namespace zorvel::python

PyMODINIT_FUNC PyInit__core(void) {
    using namespace zorvel::python;
    PyObject *module = PyModule_Create(&kCoreModule);
    if (module == nullptr) {
        return nullptr;
    }
    ModuleState *state = static_cast<ModuleState *>(PyModule_GetState(module));
    state->packageName = PyUnicode_InternFromString("zorvel");
    state->eventClassesName = PyUnicode_InternFromString("_EVENT_CLASSES");
    if (state->packageName == nullptr || state->eventClassesName == nullptr || AddExceptions(module, *state) < 0 ||
        InitPacketType(module) < 0 || InitByteSourceType(module) < 0 || InitColumnMemoryType(module) < 0 ||
        InitReaderType(module) < 0 || AddMediaClassNames(module, *state) < 0 ||
        AddLineShape(module) < 0 ||
        PyModule_AddStringConstant(module, "library_version", Zorvel_VersionString()) < 0 ||
        PyModule_AddIntConstant(module, "PACKET_READ_LIMIT", ZORVEL_PACKET_READ_LIMIT) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
