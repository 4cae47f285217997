// zorvel._core: the compiled part of the zorvel package. The library is
// linked in; the package's Python modules build on what this one exports.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <zorvel.h>

#include "byte_sources.h"
#include "column_memory.h"
#include "columns.h"
#include "packet_object.h"
#include "python_options.h"
#include "reader_object.h"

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

PyObject *Parse(PyObject *, PyObject *args, PyObject *kwargs) {
    static const char *keywords[] = {"data", "zone", nullptr};
    PyObject *data = nullptr, *zone = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:parse", const_cast<char **>(keywords), &data, &zone)) {
        return nullptr;
    }
    TableOptions options;
    if (!OptionsFromPython(nullptr, nullptr, zone, options)) {
        return nullptr;
    }
    if (!PyBytes_Check(data) && !PyByteArray_Check(data) && !PyMemoryView_Check(data)) {
        PyErr_Format(PyExc_TypeError, "parse() takes bytes, bytearray or memoryview, not '%.100s'",
                     Py_TYPE(data)->tp_name);
        return nullptr;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) {
        return nullptr;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(view.buf);
    const size_t count = static_cast<size_t>(view.len);
    const uint64_t size = count >= 4 ? uint64_t{4} + (uint64_t{bytes[0]} << 24 | uint64_t{bytes[1]} << 16 |
                                                      uint64_t{bytes[2]} << 8 | bytes[3])
                                     : 0;
    const size_t held = count < 4 ? count : static_cast<size_t>(std::min<uint64_t>(count, size));
    // bytes cannot change: the packet keeps it. Other buffers are copied,
    // and so are a bytes subclass's, whose instance may hold the packet
    // (a cycle no collector sees through packets).
    PyObject *owner = PyBytes_CheckExact(data) ? data : nullptr;
    int32_t reason = ZORVEL_REASON_NONE;
    PyObject *packet =
        NewPacket(eventClasses.packet, options.rule, bytes, held, size, held < size, nullptr, owner, reason);
    PyBuffer_Release(&view);
    if (packet != nullptr || PyErr_Occurred()) {
        return packet;
    }
    PyObject *error = PyObject_CallFunction(eventClasses.malformedPacket, "ss", Zorvel_ReasonName(reason),
                                            Zorvel_ReasonText(reason));
    if (error != nullptr) {
        PyErr_SetObject(eventClasses.malformedPacket, error);
        Py_DECREF(error);
    }
    return nullptr;
}

// ---- columns ---------------------------------------------------------------

// The columns' names, NumPy dtypes and bytes a row.
struct ColumnDefinition {
    const char *name;
    const char *dtype;
    size_t width;
};
constexpr ColumnDefinition kColumns[] = {
    {"offset", "<i8", 8},         {"size", "<i8", 8},           {"codec", "<U4", 16},
    {"codec_type", "<u4", 4},     {"media_class", "<U8", 32},     {"time", "<M8[ms]", 8},
    {"header_length", "<u4", 4},  {"payload_length", "<u4", 4}, {"motion_alert", "?", 1},
    {"polygon_alert", "?", 1},    {"temperature_alert", "?", 1}, {"digital_output", "<u4", 4},
    {"reason", "<i4", 4},         {"is_prefix", "?", 1},        {"damaged", "?", 1},
    {"kind", "<U9", 36},          {"missing", "<i8", 8},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
// The same columns for dataframe(): codec packed into 32 bits (its four
// bytes, the first highest), media_class and kind as their numbers, time in
// nanoseconds.
constexpr ColumnDefinition kCodedColumns[] = {
    {"offset", "<i8", 8},         {"size", "<i8", 8},           {"codec", "<u4", 4},
    {"codec_type", "<u4", 4},     {"media_class", "<i1", 1},    {"time", "<M8[ns]", 8},
    {"header_length", "<u4", 4},  {"payload_length", "<u4", 4}, {"motion_alert", "?", 1},
    {"polygon_alert", "?", 1},    {"temperature_alert", "?", 1}, {"digital_output", "<u4", 4},
    {"reason", "<i4", 4},         {"is_prefix", "?", 1},        {"damaged", "?", 1},
    {"kind", "<i1", 1},           {"missing", "<i8", 8},
};
static_assert(sizeof kCodedColumns == sizeof kColumns);

template <typename T>
void Put(uint8_t *&to, T value) {
    std::memcpy(to, &value, sizeof value);
    to += sizeof value;
}

// The media class names as NumPy's '<U8' holds them: eight UCS-4 characters,
// zero-padded; a class the library does not name is the empty string.
struct MediaName {
    uint32_t characters[8];
};
constexpr MediaName Ucs4(const char *name) {
    MediaName out{};
    for (size_t i = 0; i < 8 && name[i] != '\0'; ++i) {
        out.characters[i] = static_cast<uint8_t>(name[i]);
    }
    return out;
}
constexpr MediaName kMediaNames[] = {Ucs4(""), Ucs4("video"), Ucs4("audio"), Ucs4("metadata")};
// The row kinds as NumPy's '<U9' holds them, in RowKind order.
struct KindName {
    uint32_t characters[9];
};
constexpr KindName Kind9(const char *name) {
    KindName out{};
    for (size_t i = 0; i < 9 && name[i] != '\0'; ++i) {
        out.characters[i] = static_cast<uint8_t>(name[i]);
    }
    return out;
}
constexpr KindName kKindNames[] = {Kind9("packet"), Kind9("malformed"), Kind9("damaged"), Kind9("truncated"),
                                   Kind9("skipped")};
static_assert(ZORVEL_MEDIA_UNKNOWN == 0 && ZORVEL_MEDIA_VIDEO == 1 && ZORVEL_MEDIA_AUDIO == 2 &&
              ZORVEL_MEDIA_METADATA == 3);

// Writes the rows of one part into every column from row `first` on.
// The codes of a coded table's codec column: indexes into the sorted
// distinct codes, or (empty) the packed codes themselves.
struct CodecIndex {
    std::vector<uint32_t> sorted;
    uint32_t Of(uint32_t packed) const {
        return static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), packed) - sorted.begin());
    }
};

void FillColumns(const Columns &part, uint8_t *const (&to)[kColumnCount], size_t first, bool coded,
                 const CodecIndex &index) {
    const ColumnDefinition *columns = coded ? kCodedColumns : kColumns;
    uint8_t *at[kColumnCount];
    for (size_t k = 0; k < kColumnCount; ++k) {
        at[k] = to[k] + first * columns[k].width;
    }
    part.ForEach([&](const Row &row) {
        Put(at[0], row.offset);
        Put(at[1], row.size);
        const uint8_t media = row.mediaClass <= ZORVEL_MEDIA_METADATA ? row.mediaClass : ZORVEL_MEDIA_UNKNOWN;
        if (coded) {
            const uint32_t packed = uint32_t{row.code[0]} << 24 | uint32_t{row.code[1]} << 16 |
                                    uint32_t{row.code[2]} << 8 | uint32_t{row.code[3]};
            Put(at[2], index.sorted.empty() ? packed : index.Of(packed));
        } else {
            // One UCS-4 character a byte.
            const uint32_t code[4] = {row.code[0], row.code[1], row.code[2], row.code[3]};
            std::memcpy(at[2], code, sizeof code);
            at[2] += sizeof code;
        }
        Put(at[3], row.codecType);
        if (coded) {
            Put(at[4], static_cast<int8_t>(media));
            Put(at[5], row.timeMs == kNoTime ? kNoTime : row.timeMs * 1000000);
        } else {
            Put(at[4], kMediaNames[media]);
            Put(at[5], row.timeMs);
        }
        Put(at[6], row.headerLength);
        Put(at[7], row.payloadLength);
        Put(at[8], uint8_t{row.motionAlert});
        Put(at[9], uint8_t{row.polygonAlert});
        Put(at[10], uint8_t{row.temperatureAlert});
        Put(at[11], row.digitalOutput);
        Put(at[12], row.reason);
        Put(at[13], uint8_t{row.isPrefix});
        Put(at[14], uint8_t{row.damaged});
        if (coded) {
            Put(at[15], static_cast<int8_t>(row.kind));
        } else {
            Put(at[15], kKindNames[static_cast<size_t>(row.kind)]);
        }
        Put(at[16], row.missing);
    });
}

constexpr size_t kRowsPerFiller = 65536;

// {name: (column memory, NumPy dtype)} in column order, written without the
// GIL on up to `threads` threads, each filling the stretches of its parts.
PyObject *ColumnsToPython(const std::vector<Columns> &parts, unsigned threads, bool coded) {
    const ColumnDefinition *columns = coded ? kCodedColumns : kColumns;
    // A coded table with few distinct codes gives their indexes (pandas'
    // categorical codes) and the codes themselves under "_codec_names".
    CodecIndex index;
    bool fewCodes = coded;
    for (const Columns &part : parts) {
        fewCodes = fewCodes && !part.CodesOverflow();
        for (size_t i = 0; fewCodes && i < part.Codes().size(); ++i) {
            index.sorted.push_back(part.Codes()[i]);
        }
    }
    std::sort(index.sorted.begin(), index.sorted.end());
    index.sorted.erase(std::unique(index.sorted.begin(), index.sorted.end()), index.sorted.end());
    if (!fewCodes) {
        index.sorted.clear();
    }
    size_t rows = 0;
    std::vector<size_t> firsts;
    for (const Columns &part : parts) {
        firsts.push_back(rows);
        rows += part.Rows();
    }
    PyObject *buffers[kColumnCount] = {};
    uint8_t *to[kColumnCount] = {};
    for (size_t k = 0; k < kColumnCount; ++k) {
        buffers[k] = NewColumnMemory(rows * columns[k].width, to[k]);
        if (buffers[k] == nullptr) {
            for (PyObject *made : buffers) {
                Py_XDECREF(made);
            }
            return nullptr;
        }
    }
    // A thread more for every kRowsPerFiller rows: starting one costs about
    // as much as filling that many.
    const size_t workers =
        std::max<size_t>(1, std::min<size_t>({threads, parts.size(), 1 + rows / kRowsPerFiller}));
    auto fill = [&](size_t worker) {
        for (size_t i = worker; i < parts.size(); i += workers) {
            FillColumns(parts[i], to, firsts[i], coded, index);
        }
    };
    Py_BEGIN_ALLOW_THREADS
    std::vector<std::thread> fillers;
    const unsigned started = StartThreads(fillers, static_cast<unsigned>(workers), fill);
    for (size_t worker = started; worker < workers; ++worker) {
        fill(worker);  // a filler that could not be started
    }
    fill(0);
    for (std::thread &filler : fillers) {
        filler.join();
    }
    Py_END_ALLOW_THREADS
    PyObject *dict = PyDict_New();
    for (size_t k = 0; k < kColumnCount; ++k) {
        PyObject *pair = dict == nullptr ? nullptr : Py_BuildValue("(Os)", buffers[k], columns[k].dtype);
        if (pair == nullptr || PyDict_SetItemString(dict, columns[k].name, pair) < 0) {
            Py_CLEAR(dict);
        }
        Py_XDECREF(pair);
        Py_DECREF(buffers[k]);
    }
    if (dict != nullptr && !index.sorted.empty()) {
        PyObject *names = PyList_New(static_cast<Py_ssize_t>(index.sorted.size()));
        for (size_t i = 0; names != nullptr && i < index.sorted.size(); ++i) {
            PyList_SET_ITEM(names, static_cast<Py_ssize_t>(i), PyLong_FromUnsignedLong(index.sorted[i]));
        }
        if (names == nullptr || PyDict_SetItemString(dict, "_codec_names", names) < 0) {
            Py_CLEAR(dict);
        }
        Py_XDECREF(names);
    }
    return dict;
}

PyObject *ColumnsToPython(Columns &columns, bool coded) {
    std::vector<Columns> parts;
    parts.push_back(std::move(columns));
    return ColumnsToPython(parts, 1, coded);
}

bool TableOptionsFromKeywords(PyObject *kwargs, TableOptions &options) {
    PyObject *max = nullptr, *search = nullptr, *zone = nullptr;
    if (kwargs != nullptr) {
        max = PyDict_GetItemString(kwargs, "max_packet_size");
        search = PyDict_GetItemString(kwargs, "search_inside_packets");
        zone = PyDict_GetItemString(kwargs, "zone");
        PyObject *coded = PyDict_GetItemString(kwargs, "_coded");
        options.coded = coded != nullptr && PyObject_IsTrue(coded) == 1;
    }
    return OptionsFromPython(max, search, zone, options);
}

PyObject *NoMemory() {
    PyErr_SetString(PyExc_MemoryError, "no memory for the table's rows or the stream reader's buffer");
    return nullptr;
}

// Rows of a stream read from a descriptor (a pipe or a device given by path).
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
    return ok ? ColumnsToPython(builder.Result(), options.coded) : NoMemory();
}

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
    result = ok ? ColumnsToPython(builder.Result(), options.coded) : NoMemory();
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
    return ok ? ColumnsToPython(columns, threads, options.coded) : NoMemory();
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
    const uint64_t from = std::min<uint64_t>(start, size), to = std::min<uint64_t>(std::max(end, start), size);
    PieceEnd meeting;
    Py_BEGIN_ALLOW_THREADS
    ok = from >= to || DecodePiece(recording, from, to, options, columns, meeting);
    Py_END_ALLOW_THREADS
    close(opened.fd);
    if (meeting.readError != 0) {
        errno = meeting.readError;
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
    }
    if (meeting.cutShort) {
        return RaiseCutShort(path, meeting.cutAt);
    }
    return ok ? ColumnsToPython(columns, options.coded) : NoMemory();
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
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), value);
    }
    return list;
}

PyObject *ReasonName(PyObject *, PyObject *arg) {
    const long reason = PyLong_AsLong(arg);
    if (reason == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    return PyUnicode_FromString(Zorvel_ReasonName(static_cast<int32_t>(reason)));
}

PyObject *ReasonText(PyObject *, PyObject *arg) {
    const long reason = PyLong_AsLong(arg);
    if (reason == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    return PyUnicode_FromString(Zorvel_ReasonText(static_cast<int32_t>(reason)));
}

PyObject *CodecName(PyObject *, PyObject *arg) {
    const unsigned long value = PyLong_AsUnsignedLong(arg);
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
        return nullptr;
    }
    return PyUnicode_FromString(Zorvel_CodecName(static_cast<uint32_t>(value)));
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
