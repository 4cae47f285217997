/*
 * Decodes one byte range of a recording into columns, and finds the offsets where a recording
 * splits into such ranges. For a regular file both calls open the path, work on the descriptor
 * with the GIL released, close it, and only then build Python objects or raise. Other inputs are
 * not split.
 */
#include "recording_pieces.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "byte_sources.h"
#include "columns.h"
#include "columns_to_python.h"
#include "python_options.h"
#include "table_function.h"

namespace zorvel::python {

// _table_piece(path, start, end, **options): the rows of one partition.
PyObject *TablePiece(PyObject *, PyObject *args, PyObject *kwargs) {
    PyObject *path = nullptr;
    unsigned long long start = 0, end = 0;
    if (!PyArg_ParseTuple(args, "OKK", &path, &start, &end)) {
        return nullptr;
    }
    TableOptions options;
    if (!TableOptionsFromKeywords(kwargs, options)) {
        return nullptr;
    }
    OpenedPath opened;
    if (!OpenPath(path, opened)) {
        return nullptr;
    }
    if (!opened.regular) {
        // The range is not passed on: the single piece that _find_cuts reports for such a path
        // stands for all of its input.
        return TableOfDescriptor(opened.fd, options);
    }
    if (end > opened.size) {
        // Planned on the file as it was: it was cut shorter since, and the
        // rows of the bytes gone would be silently missing.
        close(opened.fd);
        return RaiseCutShort(path, opened.size);
    }
    const Recording recording{nullptr, opened.size, opened.fd};
    Columns columns;
    bool ok = false;
    const uint64_t size = opened.size;
    // Keeps from and to within the file and to no lower than start. With size 100, start 80 and
    // end 50, both become 80: an empty range, which skips decoding and gives a table without rows.
    const uint64_t from = std::min<uint64_t>(start, size), to = std::min<uint64_t>(std::max(end, start), size);
    PieceEnd meeting;
    // No Python call may be made until the GIL is back, so failures are carried out in meeting and
    // raised below.
    Py_BEGIN_ALLOW_THREADS
    ok = from >= to || DecodePiece(recording, from, to, options, columns, meeting);
    Py_END_ALLOW_THREADS
    close(opened.fd);
    if (meeting.readError != 0) {
        // The saved code is put back because close() may have changed errno since the read failed.
        errno = meeting.readError;
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
    }
    // Covers a file that shrank after the size check above, while it was being decoded.
    if (meeting.cutShort) {
        return RaiseCutShort(path, meeting.cutAt);
    }
    return ok ? ColumnsToPython(columns, options.coded) : NoTableMemory();
}

// _find_cuts(path, piece, max_packet_size): where a recording splits.
PyObject *FindCutsMethod(PyObject *, PyObject *args) {
    PyObject *path = nullptr;
    unsigned long long piece = 0, max = 0;
    if (!PyArg_ParseTuple(args, "OKK", &path, &piece, &max)) {
        return nullptr;
    }
    OpenedPath opened;
    if (!OpenPath(path, opened)) {
        return nullptr;
    }
    if (!opened.regular) {
        close(opened.fd);
        return Py_BuildValue("[K]", 0ULL);  // not a regular file: one piece
    }
    std::vector<uint64_t> cuts;
    Py_BEGIN_ALLOW_THREADS
    cuts = FindCuts(Recording{nullptr, opened.size, opened.fd}, piece, EffectiveMaxPacketSize(max));
    Py_END_ALLOW_THREADS
    close(opened.fd);
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(cuts.size()));
    for (size_t i = 0; list != nullptr && i < cuts.size(); ++i) {
        PyObject *value = PyLong_FromUnsignedLongLong(cuts[i]);
        if (value == nullptr) {
            Py_CLEAR(list);
            break;
        }
        // The list takes over the reference to value, so it is not released here.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), value);
    }
    return list;
}

}  // namespace zorvel::python
