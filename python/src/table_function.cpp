#include "table_function.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "byte_sources.h"
#include "columns_to_python.h"
#include "python_options.h"

namespace zorvel::python {

PyObject *TableOfDescriptor(int fd, const TableOptions &options) {
    ColumnBuilder builder(options);
    std::vector<uint8_t> chunk(size_t{1} << 20);
    bool ok = builder.Valid();
    int error = 0;
    while (ok) {
        ssize_t got = -1;
        Py_BEGIN_ALLOW_THREADS
        got = read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            error = errno;
        } else {
            ok = got == 0 ? builder.Finish() : builder.Feed(chunk.data(), static_cast<size_t>(got));
        }
        Py_END_ALLOW_THREADS
        // A pipe may wait for ever, a device never end: a signal (Ctrl-C)
        // stops the reading.
        if (PyErr_CheckSignals() < 0) {
            close(fd);
            return nullptr;
        }
        if (got < 0 && error == EINTR) {
            error = 0;
            continue;
        }
        if (got <= 0) {
            break;
        }
    }
    close(fd);
    if (error != 0) {
        errno = error;
        return PyErr_SetFromErrno(PyExc_OSError);
    }
    return ok ? ColumnsToPython(builder.Result(), options.coded) : NoTableMemory();
}

namespace {

// Rows of a stream read from a binary file object.
PyObject *TableOfFile(PyObject *file, const TableOptions &options) {
    PyObject *read = PyObject_GetAttrString(file, "read");
    if (read == nullptr) {
        return nullptr;
    }
    ColumnBuilder builder(options);
    bool ok = builder.Valid();
    PyObject *result = nullptr;
    while (ok) {
        PyObject *chunk = nullptr;
        Py_buffer view;
        if (ReadFrom(read, Py_ssize_t{1} << 20, false, chunk, view) != ReadChunk::bytes) {
            Py_DECREF(read);
            return nullptr;
        }
        const bool end = view.len == 0;
        if (PyErr_CheckSignals() < 0) {  // a read() in C runs no handler itself
            PyBuffer_Release(&view);
            Py_DECREF(chunk);
            Py_DECREF(read);
            return nullptr;
        }
        Py_BEGIN_ALLOW_THREADS
        ok = end ? builder.Finish() : builder.Feed(static_cast<const uint8_t *>(view.buf), size_t(view.len));
        Py_END_ALLOW_THREADS
        PyBuffer_Release(&view);
        Py_DECREF(chunk);
        if (end) {
            break;
        }
    }
    Py_DECREF(read);
    result = ok ? ColumnsToPython(builder.Result(), options.coded) : NoTableMemory();
    return result;
}

// Rows of a recording in memory or a regular file, decoded on `threads`
// threads; `path` names a file for the error of one cut shorter.
PyObject *TableOfRecording(const Recording &recording, PyObject *path, const TableOptions &options,
                           unsigned threads) {
    std::vector<Columns> columns;
    bool ok = false;
    PieceEnd ended;
    Py_BEGIN_ALLOW_THREADS
    try {
        ok = DecodeAll(recording, options, threads, columns, ended);
    } catch (const std::bad_alloc &) {
        ok = false;  // raised as MemoryError below
    }
    Py_END_ALLOW_THREADS
    if (ended.readError != 0) {
        errno = ended.readError;
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
    }
    if (ended.cutShort) {
        return RaiseCutShort(path, ended.cutAt);
    }
    return ok ? ColumnsToPython(columns, threads, options.coded) : NoTableMemory();
}

PyObject *TableOfBytes(const ByteSourceObject *source, const TableOptions &options, unsigned threads) {
    return TableOfRecording(Recording{source->bytes, source->count, -1}, nullptr, options, threads);
}

// The cores this process may run on (a taskset or a container's CPU set
// counts, not the machine's), at most 16: past that a table's pieces are
// too short to repay their threads.
unsigned DefaultThreads() {
    unsigned cores = 0;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    if (cores == 0) {
        cores = std::thread::hardware_concurrency();
    }
    return cores == 0 ? 1 : std::min(cores, 16u);
}

}  // namespace

// _table(kind, source, threads, **options): kind "path", "file" or "bytes".
PyObject *Table(PyObject *, PyObject *args, PyObject *kwargs) {
    const char *kind = nullptr;
    PyObject *source = nullptr;
    int threads = 0;
    if (!PyArg_ParseTuple(args, "sOi", &kind, &source, &threads)) {
        return nullptr;
    }
    TableOptions options;
    if (!TableOptionsFromKeywords(kwargs, options)) {
        return nullptr;
    }
    const unsigned workers = threads > 0 ? static_cast<unsigned>(threads) : DefaultThreads();
    const std::string_view what(kind);
    if (what == "path") {
        OpenedPath opened;
        if (!OpenPath(source, opened)) {
            return nullptr;
        }
        if (!opened.regular) {
            return TableOfDescriptor(opened.fd, options);
        }
        PyObject *result = TableOfRecording(Recording{nullptr, opened.size, opened.fd}, source, options, workers);
        close(opened.fd);
        return result;
    }
    if (what == "file") {
        return TableOfFile(source, options);
    }
    PyObject *held = HoldBuffer(source);
    if (held == nullptr) {
        return nullptr;
    }
    PyObject *result = TableOfBytes(reinterpret_cast<const ByteSourceObject *>(held), options, workers);
    Py_DECREF(held);
    return result;
}

}  // namespace zorvel::python
