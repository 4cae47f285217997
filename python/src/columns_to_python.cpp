/*
 * Turns parts of decoded rows into a Python dictionary of raw column buffers, each paired with the
 * dtype that describes it. There are two layouts, readable text and compact numbers, and both keep
 * one column order, so a single filling routine can address columns by position. The distinct
 * codes, the first row of each part and the buffers are settled while the GIL is held. Threads
 * then write separate stretches of those buffers without it, and the dictionary is built once the
 * GIL is back.
 */
#include "columns_to_python.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zorvel.h>

#include "column_memory.h"
#include "piece_threads.h"

namespace zorvel::python {
namespace {

// The columns' names, NumPy dtypes and bytes a row.
struct ColumnDefinition {
    const char *name;
    const char *dtype;
    size_t width;
};
// FillColumns addresses these by position, so a column added or moved here must change there and
// in kCodedColumns too. A '<UN' width is 4 * N bytes: "<U9" takes 36.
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
// kColumnCount is taken from kColumns alone but bounds the loops over both tables, so they must
// have equally many entries.
static_assert(sizeof kCodedColumns == sizeof kColumns);

// Writes one value and moves the column's pointer on by the value's own size. The type passed must
// therefore be exactly as wide as the column, or the rows after it shift; this is why the callers
// cast flags and small numbers to one byte.
template <typename T>
void Put(uint8_t *&to, T value) {
    std::memcpy(to, &value, sizeof value);
    to += sizeof value;
}

// A name as NumPy's '<UN' holds it: N UCS-4 characters, zero-padded.
template <size_t N>
struct Ucs4Name {
    uint32_t characters[N];
};
// Cuts a name longer than N. One of exactly N characters fills the array with no terminator, as
// "malformed" does with N = 9.
template <size_t N>
constexpr Ucs4Name<N> Ucs4(const char *name) {
    Ucs4Name<N> out{};
    for (size_t i = 0; i < N && name[i] != '\0'; ++i) {
        out.characters[i] = static_cast<uint8_t>(name[i]);
    }
    return out;
}
// The media class names ('<U8'); a class the library does not name is the
// empty string.
using MediaName = Ucs4Name<8>;
// The library's names (Zorvel_MediaClassName), by class number.
const std::array<MediaName, ZORVEL_MEDIA_METADATA + 1> &MediaNames() {
    // Built on first use. Several filling threads may get here at once, and C++ lets one of them
    // initialise the static while the others wait.
    static const std::array<MediaName, ZORVEL_MEDIA_METADATA + 1> names = [] {
        std::array<MediaName, ZORVEL_MEDIA_METADATA + 1> made{};
        for (uint32_t mediaClass = 0; mediaClass < made.size(); ++mediaClass) {
            made[mediaClass] = Ucs4<8>(Zorvel_MediaClassName(mediaClass));
        }
        return made;
    }();
    return names;
}
// The row kinds ('<U9'), in RowKind order.
using KindName = Ucs4Name<9>;
constexpr KindName kKindNames[] = {Ucs4<9>("packet"), Ucs4<9>("malformed"), Ucs4<9>("damaged"),
                                   Ucs4<9>("truncated"), Ucs4<9>("skipped")};
// The class numbers index MediaNames and are themselves the values of a coded table's media_class
// column, so a renumbering must not pass unnoticed.
static_assert(ZORVEL_MEDIA_UNKNOWN == 0 && ZORVEL_MEDIA_VIDEO == 1 && ZORVEL_MEDIA_AUDIO == 2 &&
              ZORVEL_MEDIA_METADATA == 3);

// The codes of a coded table's codec column: indexes into the sorted
// distinct codes, or (empty) the packed codes themselves.
struct CodecIndex {
    std::vector<uint32_t> sorted;
    uint32_t Of(uint32_t packed) const {
        // Gives the position of `packed` in `sorted`, which must contain it: a code that is not
        // there would get the index of its next larger neighbour.
        return static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), packed) - sorted.begin());
    }
};

// Writes the rows of one part into every column from row `first` on.
void FillColumns(const Columns &part, uint8_t *const (&to)[kColumnCount], size_t first, bool coded,
                 const CodecIndex &index) {
    const ColumnDefinition *columns = coded ? kCodedColumns : kColumns;
    uint8_t *at[kColumnCount];
    for (size_t k = 0; k < kColumnCount; ++k) {
        // Each part starts at its own row in each column: with `first` 10, the offset column (8
        // bytes a row) starts at byte 80.
        at[k] = to[k] + first * columns[k].width;
    }
    const auto &mediaNames = MediaNames();
    part.ForEach([&](const Row &row) {
        Put(at[0], row.offset);
        Put(at[1], row.size);
        // A class number above the known ones becomes unknown, which keeps the lookup in
        // mediaNames within its four entries.
        const uint8_t media = row.mediaClass <= ZORVEL_MEDIA_METADATA ? row.mediaClass : ZORVEL_MEDIA_UNKNOWN;
        if (coded) {
            // The first byte is the highest, as in Columns::Codes(), so that Of() finds the same
            // numbers: "H264" packs to 0x48323634.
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
            // kNoTime must stay as it is, since it stands for NaT in either unit and multiplying
            // it would overflow. Other times go from milliseconds to nanoseconds: 1500 becomes
            // 1500000000.
            Put(at[5], row.timeMs == kNoTime ? kNoTime : row.timeMs * 1000000);
        } else {
            Put(at[4], mediaNames[media]);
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

}  // namespace

PyObject *ColumnsToPython(const std::vector<Columns> &parts, unsigned threads, bool coded) {
    const ColumnDefinition *columns = coded ? kCodedColumns : kColumns;
    // A coded table with few distinct codes gives their indexes (pandas'
    // categorical codes) and the codes themselves under "_codec_names".
    CodecIndex index;
    bool fewCodes = coded;
    for (const Columns &part : parts) {
        // One part with too many codes settles it for the whole table: its list does not cover its
        // rows, so no index could be built from it.
        fewCodes = fewCodes && !part.CodesOverflow();
        for (size_t i = 0; fewCodes && i < part.Codes().size(); ++i) {
            index.sorted.push_back(part.Codes()[i]);
        }
    }
    // Parts often share codes, and unique() drops only equal neighbours, hence the sort before it.
    // Lists {5, 2} and {2, 9} give {2, 5, 9}, and code 5 is then written as index 1.
    std::sort(index.sorted.begin(), index.sorted.end());
    index.sorted.erase(std::unique(index.sorted.begin(), index.sorted.end()), index.sorted.end());
    if (!fewCodes) {
        // An empty list is the sign for FillColumns to write packed codes, and for the end of this
        // function to leave out "_codec_names".
        index.sorted.clear();
    }
    size_t rows = 0;
    std::vector<size_t> firsts;
    for (const Columns &part : parts) {
        // The running sum is the part's first row: parts of 10, 5 and 7 rows start at 0, 10 and
        // 15, with 22 rows in all. The stretches never overlap, so the threads need no lock.
        firsts.push_back(rows);
        rows += part.Rows();
    }
    PyObject *buffers[kColumnCount] = {};
    uint8_t *to[kColumnCount] = {};
    for (size_t k = 0; k < kColumnCount; ++k) {
        buffers[k] = NewColumnMemory(rows * columns[k].width, to[k]);
        if (buffers[k] == nullptr) {
            // The array starts as nulls, so the entries not reached yet are skipped.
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
    // Worker w takes parts w, w + workers and so on: with 5 parts and 2 workers, 0, 2, 4 and 1, 3.
    // The worker count is at least 1 even without parts, so the step is never zero.
    auto fill = [&](size_t worker) {
        for (size_t i = worker; i < parts.size(); i += workers) {
            FillColumns(parts[i], to, firsts[i], coded, index);
        }
    };
    // Filling touches rows and raw memory, no Python objects, and the references in `buffers` keep
    // that memory alive meanwhile.
    Py_BEGIN_ALLOW_THREADS
    recording::RunShares(static_cast<unsigned>(workers), fill);
    Py_END_ALLOW_THREADS
    PyObject *dict = PyDict_New();
    // The loop runs to its end even after a failure, because it also gives up this function's
    // reference to each buffer. The pair holds its own reference, so a stored buffer lives on in
    // the dictionary.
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
            // The list takes over the new number's reference, so there is nothing to release here.
            PyList_SET_ITEM(names, static_cast<Py_ssize_t>(i), PyLong_FromUnsignedLong(index.sorted[i]));
        }
        if (names == nullptr || PyDict_SetItemString(dict, "_codec_names", names) < 0) {
            Py_CLEAR(dict);
        }
        Py_XDECREF(names);
    }
    return dict;
}

// Moves the rows out of `columns`, which the caller must not expect to hold them afterwards.
PyObject *ColumnsToPython(Columns &columns, bool coded) {
    std::vector<Columns> parts;
    parts.push_back(std::move(columns));
    return ColumnsToPython(parts, 1, coded);
}

PyObject *NoTableMemory() {
    PyErr_SetString(PyExc_MemoryError, "no memory for the table's rows or the stream reader's buffer");
    return nullptr;
}

}  // namespace zorvel::python
