// Objects that keep bytes alive for the packets that point into them: a
// file mapped into memory, and a bytes-like object's exported buffer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace zorvel::python {

struct ByteSourceObject {
    PyObject_HEAD
    const uint8_t *bytes;
    size_t count;
    void *mapping;       // munmap'ed on release, or null
    size_t mappedCount;
    Py_buffer view;      // released on release when viewHeld
    bool viewHeld;
    int file;            // the mapped file's descriptor, closed on release when fileHeld
    bool fileHeld;
};

extern PyTypeObject ByteSourceType;
int InitByteSourceType(PyObject *module);

// A source holding the bytes of a bytes-like object (TypeError otherwise):
// its own buffer when nothing can change it (a bytes object, a read-only
// mmap), else a copy.
PyObject *HoldBuffer(PyObject *object);

// What an opened path turned out to be.
struct OpenedPath {
    PyObject *mapped = nullptr;  // a regular file's bytes (count 0 for an empty file)
    int fd = -1;                 // or a descriptor to read from (a pipe, a device)
};
// Opens a path (str, bytes or os.PathLike): regular files are mapped, with
// their pages brought in at once when `populate` says so and the file is not
// huge, and their descriptor kept open in the source with `keepFile` (for
// reading them rather than the mapping). False with an OSError set
// (FileNotFoundError, IsADirectoryError, ...).
bool OpenPath(PyObject *path, OpenedPath &opened, bool populate, bool keepFile = false);

// What a binary file object's read(size) gave, through its bound `read`.
enum class ReadChunk { bytes, nothing_yet, error };
// bytes: `chunk` and its `view` are held, the caller releases both;
// nothing_yet: it returned None and `noneMeansWait` (a non-blocking file
// with nothing yet); error: a Python error set (None without
// `noneMeansWait` is a TypeError that asks for a blocking file, a text
// file's str one that says to open the file in binary mode).
ReadChunk ReadFrom(PyObject *read, Py_ssize_t size, bool noneMeansWait, PyObject *&chunk, Py_buffer &view);

}  // namespace zorvel::python
