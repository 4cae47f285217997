/*
 * Finds the module's per-interpreter state and ties the objects it owns to Python's garbage
 * collector. Code that has no module at hand, such as a packet's getters, gets the state through
 * CoreState. An object reference added to ModuleState has to be added to both the traverse and the
 * clear function, or the collector miscounts it or it leaks.
 */
#include "module_state.h"

namespace zorvel::python {
namespace {

ModuleState *StateOf(PyObject *module) { return static_cast<ModuleState *>(PyModule_GetState(module)); }

}  // namespace

ModuleState *CoreState() {
    PyObject *module = PyState_FindModule(&kCoreModule);  // borrowed
    if (module == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "zorvel._core is not imported in this interpreter");
        return nullptr;
    }
    return StateOf(module);
}

int TraverseCoreState(PyObject *module, visitproc visit, void *arg) {
    ModuleState *state = StateOf(module);
    if (state != nullptr) {
        Py_VISIT(state->malformedPacket);
        Py_VISIT(state->fileCutShortError);
        Py_VISIT(state->packageName);
        Py_VISIT(state->eventClassesName);
        Py_VISIT(state->mediaClassNames);
        for (const CodecTextEntry &entry : state->codecTexts) {
            Py_VISIT(entry.text);
        }
    }
    return 0;
}

int ClearCoreState(PyObject *module) {
    ModuleState *state = StateOf(module);
    if (state != nullptr) {
        Py_CLEAR(state->malformedPacket);
        Py_CLEAR(state->fileCutShortError);
        Py_CLEAR(state->packageName);
        Py_CLEAR(state->eventClassesName);
        Py_CLEAR(state->mediaClassNames);
        for (CodecTextEntry &entry : state->codecTexts) {
            Py_CLEAR(entry.text);
        }
    }
    return 0;
}

// The collector may have cleared the state before; Py_CLEAR leaves null behind, so a second pass
// releases nothing twice.
void FreeCoreState(void *module) { ClearCoreState(static_cast<PyObject *>(module)); }

}  // namespace zorvel::python
