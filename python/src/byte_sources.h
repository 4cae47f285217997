// Objects that keep bytes alive for the packets that point into them (a
// bytes-like object's exported buffer, or a copy of it), and opening a path.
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
    Py_buffer view;      // released on release when viewHeld
    bool viewHeld;
};

extern PyTypeObject ByteSourceType;
int InitByteSourceType(PyObject *module);

// A source holding the bytes of a bytes-like object (TypeError otherwise):
// its own buffer when nothing can change it (exactly a bytes object), else a
// copy (an mmap too, read-only or not: another writer of its file may change
// it).
PyObject *HoldBuffer(PyObject *object);

// What an opened path turned out to be: a descriptor to read from, never a
// mapping (a file cut shorter under a mapping ends the process with SIGBUS).
struct OpenedPath {
    int fd = -1;
    bool regular = false;  // a regular file, of `size` bytes when opened
    uint64_t size = 0;
};
// Opens a path (str, bytes or os.PathLike). False with an OSError set
// (FileNotFoundError, IsADirectoryError, ...).
bool OpenPath(PyObject *path, OpenedPath &opened);

// Raises the package's FileCutShortError (an OSError) for `path`, whose
// bytes ended at stream offset `at` while it was read. Returns null.
PyObject *RaiseCutShort(PyObject *path, uint64_t at);

// What a binary file object's read(size) gave, through its bound `read`.
enum class ReadChunk { bytes, nothing_yet, error };
// bytes: `chunk` and its `view` are held, the caller releases both;
// nothing_yet: it returned None and `noneMeansWait` (a non-blocking file
// with nothing yet); error: a Python error set (None without
// `noneMeansWait` is a TypeError that asks for a blocking file, a text
// file's str one that says to open the file in binary mode).
ReadChunk ReadFrom(PyObject *read, Py_ssize_t size, bool noneMeansWait, PyObject *&chunk, Py_buffer &view);

}  // namespace zorvel::python
