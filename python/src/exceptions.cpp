/*
 * Builds two exception classes at run time, one for packets that do not decode and one for files
 * cut short during reading. Each gets its own initialiser, which composes a message, passes it to
 * the base class and stores the two original arguments as attributes. Pickling reads those
 * attributes back, so the initialisers and the reduce methods must agree on their names and order.
 * The finished classes go into the module state and the module.
 */
#include "exceptions.h"

namespace zorvel::python {
namespace {

// Calls the __init__ of `base` (what super().__init__ is for these classes)
// with the one argument `message`.
bool InitBase(PyObject *base, PyObject *self, PyObject *message) {
    PyObject *args = PyTuple_Pack(1, message);
    // Calls the slot of `base` itself. Going through the type of `self` would lead back into the
    // __init__ that called this.
    const int status = args == nullptr ? -1 : reinterpret_cast<PyTypeObject *>(base)->tp_init(self, args, nullptr);
    Py_XDECREF(args);
    return status == 0;
}

// The arguments the instance was made of, for pickling (a worker's error
// reaching its client): (type(self), (getattr(self, first), getattr(self, second))).
PyObject *ReduceTo(PyObject *self, const char *first, const char *second) {
    PyObject *a = PyObject_GetAttrString(self, first);
    PyObject *b = a == nullptr ? nullptr : PyObject_GetAttrString(self, second);
    // The base class keeps just the composed message in `args`, and calling the class with that
    // one argument would fail, as its __init__ requires two. "O" takes new references, so `a` and
    // `b` are released below on success as well.
    PyObject *reduced = b == nullptr ? nullptr : Py_BuildValue("(O(OO))", Py_TYPE(self), a, b);
    Py_XDECREF(a);
    Py_XDECREF(b);
    return reduced;
}

// ---- MalformedPacket(reason, message) -------------------------------------

PyObject *MalformedInit(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *keywords[] = {"reason", "message", nullptr};
    PyObject *reason = nullptr, *message = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:MalformedPacket.__init__", const_cast<char **>(keywords),
                                     &reason, &message)) {
        return nullptr;
    }
    // %S takes str() of any object: message "too few bytes" and reason "short-buffer" give "too
    // few bytes (short-buffer)". The parts are also kept apart as attributes, because the text
    // alone could not be split again reliably.
    PyObject *text = PyUnicode_FromFormat("%S (%S)", message, reason);
    const bool ok = text != nullptr && InitBase(PyExc_ValueError, self, text) &&
                    PyObject_SetAttrString(self, "reason", reason) == 0 &&
                    PyObject_SetAttrString(self, "message", message) == 0;
    Py_XDECREF(text);
    if (!ok) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *MalformedReduce(PyObject *self, PyObject *) { return ReduceTo(self, "reason", "message"); }

// The casts are needed because MalformedInit takes three arguments and the table's type has two;
// METH_KEYWORDS makes Python call it with all three. As a method called from Python it returns
// None, not the int of a C tp_init.
PyMethodDef kMalformedMethods[] = {
    {"__init__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MalformedInit)),
     METH_VARARGS | METH_KEYWORDS, PyDoc_STR("__init__($self, /, reason, message)\n--\n\n")},
    {"__reduce__", MalformedReduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char *kMalformedDoc =
    "A packet that does not decode.\n"
    "\n"
    "``reason`` is the library's reason name (\"short-buffer\",\n"
    "\"length-below-16\", \"extension-past-length\", \"unknown-codec\",\n"
    "\"motion-block-past-packet\", \"audio-block-past-packet\", \"tlv-area-empty\");\n"
    "the message is the library's sentence for it.\n";

// ---- FileCutShortError(filename, offset) ----------------------------------

// The path as text, as os.fsdecode() gives it for a str, bytes or
// os.PathLike; str() of anything else.
PyObject *NameOf(PyObject *filename) {
    // __fspath__ is looked for on the type, where PyOS_FSPath looks for it too; one set on the
    // instance alone does not count.
    const bool isPath = PyUnicode_Check(filename) || PyBytes_Check(filename) ||
                        PyObject_HasAttrString(reinterpret_cast<PyObject *>(Py_TYPE(filename)), "__fspath__");
    if (!isPath) {
        return PyObject_Str(filename);
    }
    PyObject *path = PyOS_FSPath(filename);
    // PyOS_FSPath gives str, bytes or null with an error set. Str and null are returned straight
    // away, so what is left below is bytes.
    if (path == nullptr || PyUnicode_Check(path)) {
        return path;
    }
    PyObject *name = PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(path), PyBytes_GET_SIZE(path));
    Py_DECREF(path);
    return name;
}

PyObject *CutShortInit(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *keywords[] = {"filename", "offset", nullptr};
    PyObject *filename = nullptr, *offset = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:FileCutShortError.__init__", const_cast<char **>(keywords),
                                     &filename, &offset)) {
        return nullptr;
    }
    // The decoded name serves the message alone. The `filename` attribute keeps the object as it
    // was passed, so a bytes path stays bytes, also through pickling.
    PyObject *name = NameOf(filename);
    PyObject *message =
        name == nullptr ? nullptr
                        : PyUnicode_FromFormat(
                              "%S: the file was cut shorter while it was read: its bytes ended at offset %S", name,
                              offset);
    Py_XDECREF(name);
    // The message is kept for __str__: OSError's own would show the
    // filename attribute set below as "[Errno None] ...".
    const bool ok = message != nullptr && PyObject_SetAttrString(self, "_message", message) == 0 &&
                    InitBase(PyExc_OSError, self, message) &&
                    PyObject_SetAttrString(self, "filename", filename) == 0 &&
                    PyObject_SetAttrString(self, "offset", offset) == 0;
    Py_XDECREF(message);
    if (!ok) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *CutShortStr(PyObject *self, PyObject *) { return PyObject_GetAttrString(self, "_message"); }

PyObject *CutShortReduce(PyObject *self, PyObject *) { return ReduceTo(self, "filename", "offset"); }

// __str__ stands here beside __init__ because this class must answer with its stored message;
// MalformedPacket has no such entry and uses its base's __str__.
PyMethodDef kCutShortMethods[] = {
    {"__init__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CutShortInit)),
     METH_VARARGS | METH_KEYWORDS, PyDoc_STR("__init__($self, /, filename, offset)\n--\n\n")},
    {"__str__", CutShortStr, METH_NOARGS, nullptr},
    {"__reduce__", CutShortReduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char *kCutShortDoc =
    "A file that was cut shorter (truncated by another program) while it\n"
    "was read: its bytes ended at ``offset``, before the size it had when it\n"
    "was opened (or, with ``follow=True``, before what had been read of it).\n"
    "``filename`` is the path. Raised by :func:`read` after every event of\n"
    "the bytes before the cut, and by :func:`table` and :func:`dataframe`\n"
    "(whose rows are then incomplete and not returned).";

// A class as `class Name(base)` with `methods` makes it: a heap type of its
// own (instances with a __dict__, subclassable, __module__ "zorvel"), its
// methods added as method descriptors, which also fill its slots.
PyObject *MakeClass(const char *name, const char *doc, PyObject *base, PyMethodDef *methods) {
    // The dotted name is split at its last dot: "zorvel.MalformedPacket" gives __module__ "zorvel"
    // and the class name "MalformedPacket".
    PyObject *type = PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
    for (PyMethodDef *method = methods; type != nullptr && method->ml_name != nullptr; ++method) {
        // The descriptor keeps a pointer to the table entry instead of a copy, so `methods` must
        // live as long as the class; both tables here are static.
        PyObject *descriptor = PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(type), method);
        // Setting the attribute through the type, not through its dictionary, is what makes Python
        // update tp_init and tp_str.
        if (descriptor == nullptr || PyObject_SetAttrString(type, method->ml_name, descriptor) < 0) {
            // A null type also ends the loop, so a class with part of its methods is never
            // returned.
            Py_CLEAR(type);
        }
        Py_XDECREF(descriptor);
    }
    return type;
}

}  // namespace

// The state keeps the references MakeClass returned, and the module takes its own. On failure the
// state may already hold a class, which is left there for the state's owner to release.
int AddExceptions(PyObject *module, ModuleState &state) {
    state.malformedPacket = MakeClass("zorvel.MalformedPacket", kMalformedDoc, PyExc_ValueError, kMalformedMethods);
    state.fileCutShortError =
        MakeClass("zorvel.FileCutShortError", kCutShortDoc, PyExc_OSError, kCutShortMethods);
    if (state.malformedPacket == nullptr || state.fileCutShortError == nullptr ||
        PyModule_AddObjectRef(module, "MalformedPacket", state.malformedPacket) < 0 ||
        PyModule_AddObjectRef(module, "FileCutShortError", state.fileCutShortError) < 0) {
        return -1;
    }
    return 0;
}

}  // namespace zorvel::python
