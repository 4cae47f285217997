#include "byte_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "module_state.h"

namespace zorvel::python {
namespace {

ByteSourceObject *Self(PyObject *object) { return reinterpret_cast<ByteSourceObject *>(object); }

void Dealloc(PyObject *self) {
    ByteSourceObject *source = Self(self);
    if (source->viewHeld) {
        PyBuffer_Release(&source->view);
    }
    Py_TYPE(self)->tp_free(self);
}

ByteSourceObject *NewSource() {
    PyObject *object = ByteSourceType.tp_alloc(&ByteSourceType, 0);
    return object == nullptr ? nullptr : Self(object);
}

// Whether the bytes of an exported buffer stay as they are while it is
// held: a bytes object's only. A read-only view of something writable
// (memoryview.toreadonly() of a bytearray or of an mmap, a NumPy array
// marked not writeable) is no promise: its owner may still write the bytes.
// Nor is a read-only mmap: it shows the file, which another writer may
// change (or cut shorter).
bool Unchanging(const Py_buffer &view) {
    if (!view.readonly || view.obj == nullptr) {
        return false;
    }
    PyObject *owner = view.obj;
    if (PyMemoryView_Check(owner)) {
        owner = PyMemoryView_GET_BUFFER(owner)->obj;  // the object the view is of
        if (owner == nullptr) {
            return false;
        }
    }
    // Exactly bytes: a subclass's instance may hold the packets made of it
    // (a cycle no collector sees through these objects).
    return PyBytes_CheckExact(owner);
}

}  // namespace

PyTypeObject ByteSourceType = {PyVarObject_HEAD_INIT(nullptr, 0)};

int InitByteSourceType(PyObject *) {
    if (PyType_HasFeature(&ByteSourceType, Py_TPFLAGS_READY)) {
        return 0;  // another interpreter's import made it
    }
    ByteSourceType.tp_name = "zorvel._core.ByteSource";
    ByteSourceType.tp_basicsize = sizeof(ByteSourceObject);
    ByteSourceType.tp_dealloc = Dealloc;
    ByteSourceType.tp_flags = Py_TPFLAGS_DEFAULT;
    ByteSourceType.tp_doc = PyDoc_STR("Bytes that packets point into, kept alive while they do.");
    return PyType_Ready(&ByteSourceType);
}

PyObject *HoldBuffer(PyObject *object) {
    ByteSourceObject *source = NewSource();
    if (source == nullptr) {
        return nullptr;
    }
    if (PyObject_GetBuffer(object, &source->view, PyBUF_SIMPLE) < 0) {
        Py_DECREF(source);
        return nullptr;
    }
    if (!Unchanging(source->view)) {
        // Packets point into these bytes: a buffer the caller may change
        // later is read from a copy of its own.
        PyObject *copy = PyBytes_FromStringAndSize(static_cast<const char *>(source->view.buf), source->view.len);
        PyBuffer_Release(&source->view);
        if (copy == nullptr || PyObject_GetBuffer(copy, &source->view, PyBUF_SIMPLE) < 0) {
            Py_XDECREF(copy);
            Py_DECREF(source);
            return nullptr;
        }
        Py_DECREF(copy);  // the view keeps it
    }
    source->viewHeld = true;
    source->bytes = static_cast<const uint8_t *>(source->view.buf);
    source->count = static_cast<size_t>(source->view.len);
    return reinterpret_cast<PyObject *>(source);
}

bool OpenPath(PyObject *path, OpenedPath &opened) {
    PyObject *encoded = nullptr;
    if (!PyUnicode_FSConverter(path, &encoded)) {
        return false;
    }
    int fd = -1;
    for (;;) {
        // A FIFO's open waits for a writer: a signal (Ctrl-C) ends the wait.
        Py_BEGIN_ALLOW_THREADS
        fd = open(PyBytes_AS_STRING(encoded), O_RDONLY | O_CLOEXEC);
        Py_END_ALLOW_THREADS
        if (fd >= 0 || errno != EINTR) {
            break;
        }
        if (PyErr_CheckSignals() < 0) {
            Py_DECREF(encoded);
            return false;
        }
    }
    Py_DECREF(encoded);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) < 0) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        return false;
    }
    opened.fd = fd;
    opened.regular = S_ISREG(status.st_mode);
    opened.size = opened.regular ? static_cast<uint64_t>(status.st_size) : 0;
    if (opened.regular) {
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return true;
}

PyObject *RaiseCutShort(PyObject *path, uint64_t at) {
    const ModuleState *state = CoreState();
    if (state == nullptr) {
        return nullptr;
    }
    PyObject *error =
        PyObject_CallFunction(state->fileCutShortError, "OK", path, static_cast<unsigned long long>(at));
    if (error != nullptr) {
        PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error)), error);
        Py_DECREF(error);
    }
    return nullptr;
}

ReadChunk ReadFrom(PyObject *read, Py_ssize_t size, bool noneMeansWait, PyObject *&chunk, Py_buffer &view) {
    chunk = PyObject_CallFunction(read, "n", size);
    if (chunk == nullptr) {
        return ReadChunk::error;
    }
    if (chunk == Py_None) {
        Py_CLEAR(chunk);
        if (noneMeansWait) {
            return ReadChunk::nothing_yet;
        }
        PyErr_SetString(PyExc_TypeError,
                        "the file object's read() returned None, as a non-blocking file with nothing to read yet "
                        "does: this call needs a blocking file");
        return ReadChunk::error;
    }
    if (PyObject_GetBuffer(chunk, &view, PyBUF_SIMPLE) < 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "the file object's read() returned '%.100s', not bytes: open it in binary mode ('rb')",
                     Py_TYPE(chunk)->tp_name);
        Py_CLEAR(chunk);
        return ReadChunk::error;
    }
    return ReadChunk::bytes;
}

}  // namespace zorvel::python
