#include "reader_object.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <vector>

#include <zorvel.h>

#include "byte_sources.h"
#include "event_classes.h"
#include "live_input.h"
#include "packet_object.h"
#include "python_options.h"

namespace zorvel::python {

namespace {

// Bytes asked of a file object or a descriptor at a time: small enough that
// a live stream's packets come out as they arrive.
constexpr Py_ssize_t kChunk = 64 * 1024;
// Bytes read from a path at a time (a read returns what has arrived).
constexpr size_t kPathChunk = size_t{256} << 10;

struct ReaderObject {
    PyObject_HEAD
    ZorvelReader *reader;
    EventClasses classes;  // those of the package when the reader was made
    TableOptions options;
    bool finished;
    bool busy;  // a call is running with the GIL released, or the file object's read()
    // A whole stream in memory (a mapped file, a bytes object), fed in
    // place from its first byte; the packets point into it rather than into
    // copies.
    PyObject *memory;
    size_t memoryFed;
    // Where more bytes come from when no event is ready: a file object's
    // read method, or a path read as it comes (followed as it grows with
    // follow=True).
    PyObject *readMethod;
    std::vector<uint8_t> *chunk;
    recording::LiveInput *input;
    PyObject *path;  // for the error of a file cut shorter
    // The file was cut shorter: its bytes ended at cutAt; the events before
    // it come out, then FileCutShortError.
    bool cutPending;
    uint64_t cutAt;
    // close() from another thread while a path is read without the GIL:
    // the reading stops at its next look (within 100 ms), and closes it.
    std::atomic<bool> closeAsked;
};

ReaderObject *Self(PyObject *object) { return reinterpret_cast<ReaderObject *>(object); }

constexpr const char *kInUse = "the reader is in use: by another thread, or by its file object's read()";

bool Usable(ReaderObject *self) {
    if (self->reader == nullptr) {
        PyErr_SetString(PyExc_ValueError, "I/O operation on a closed reader");
        return false;
    }
    if (self->busy) {
        PyErr_SetString(PyExc_RuntimeError, kInUse);
        return false;
    }
    return true;
}

bool Fail(int32_t status) {
    if (status == ZORVEL_OK) {
        return true;
    }
    PyErr_SetString(PyExc_MemoryError, "the stream reader could not grow its buffer");
    return false;
}

void DropSources(ReaderObject *self) {
    Py_CLEAR(self->memory);
    Py_CLEAR(self->readMethod);
    delete self->input;
    self->input = nullptr;
}

void Release(ReaderObject *self) {
    Zorvel_ReaderDestroy(self->reader);
    self->reader = nullptr;
    DropSources(self);
    Py_CLEAR(self->path);
    self->cutPending = false;
    delete self->chunk;
    self->chunk = nullptr;
}

PyObject *ReasonName(int32_t reason) {
    if (reason == ZORVEL_REASON_NONE) {
        Py_RETURN_NONE;
    }
    return PyUnicode_FromString(Zorvel_ReasonName(reason));
}

// The Python event of a library event.
PyObject *MakeEvent(ReaderObject *self, const ZorvelStreamEvent &event) {
    switch (event.kind) {
        case ZORVEL_EVENT_PACKET: {
            const size_t held = static_cast<size_t>(event.packetBytes);
            PyObject *owner = nullptr;
            const uint8_t *bytes = event.packet;
            if (self->memory != nullptr) {
                // The same bytes, at the packet's offset in the stream in memory.
                const ByteSourceObject *source = reinterpret_cast<const ByteSourceObject *>(self->memory);
                if (event.offset <= source->count && held <= source->count - event.offset) {
                    owner = self->memory;
                    bytes = source->bytes + event.offset;
                }
            }
            int32_t reason = ZORVEL_REASON_NONE;
            PyObject *packet = NewPacket(self->classes.packet, self->options.rule, bytes, held, event.size,
                                         event.isPrefix != 0, &event.offset, owner, reason);
            if (packet != nullptr || PyErr_Occurred()) {
                return packet;
            }
            return PyObject_CallFunction(self->classes.malformed, "KKNy#", (unsigned long long)event.offset,
                                         (unsigned long long)event.size, ReasonName(reason),
                                         reinterpret_cast<const char *>(event.packet),
                                         static_cast<Py_ssize_t>(held));
        }
        case ZORVEL_EVENT_SKIPPED:
            return PyObject_CallFunction(self->classes.skipped, "KKN", (unsigned long long)event.offset,
                                         (unsigned long long)event.size, ReasonName(event.reason));
        case ZORVEL_EVENT_TRUNCATED:
            return PyObject_CallFunction(self->classes.truncated, "KKK", (unsigned long long)event.offset,
                                         (unsigned long long)event.size, (unsigned long long)event.missing);
        case ZORVEL_EVENT_DAMAGED:
            return PyObject_CallFunction(self->classes.damaged, "KKK", (unsigned long long)event.offset,
                                         (unsigned long long)event.size, (unsigned long long)event.claimed);
        default:
            PyErr_Format(PyExc_RuntimeError, "unknown stream event kind %u", event.kind);
            return nullptr;
    }
}

bool FeedCopy(ReaderObject *self, const uint8_t *bytes, size_t count) {
    int32_t status = ZORVEL_OK;
    if (count >= (1u << 20)) {
        self->busy = true;
        Py_BEGIN_ALLOW_THREADS
        status = Zorvel_ReaderFeed(self->reader, bytes, count);
        Py_END_ALLOW_THREADS
        self->busy = false;
    } else {
        status = Zorvel_ReaderFeed(self->reader, bytes, count);
    }
    return Fail(status);
}

bool Finish(ReaderObject *self) {
    if (!self->finished) {
        self->finished = true;
        return Fail(Zorvel_ReaderFinish(self->reader));
    }
    return true;
}

// Asks the attached source for more bytes. False with an error set, or
// with `idle` set when a non-blocking source has nothing yet.
bool Pull(ReaderObject *self, bool &idle) {
    if (self->memory != nullptr && !self->finished) {
        const ByteSourceObject *source = reinterpret_cast<const ByteSourceObject *>(self->memory);
        if (self->memoryFed == source->count) {
            return Finish(self);  // the packets keep pointing into the memory
        }
        // All of it at once, in place: the reader copies nothing and writes
        // only bytes a parse changed, and every parse here takes a copy.
        self->memoryFed = source->count;
        return Fail(Zorvel_ReaderFeedInPlace(self->reader, const_cast<uint8_t *>(source->bytes), source->count));
    }
    if (self->readMethod != nullptr) {
        PyObject *chunk = nullptr;
        Py_buffer view;
        // The file object's read() is Python code that may call back into
        // this reader (or let another thread at it); busy until it returns.
        self->busy = true;
        const ReadChunk got = ReadFrom(self->readMethod, kChunk, true, chunk, view);
        self->busy = false;
        if (got != ReadChunk::bytes) {
            idle = got == ReadChunk::nothing_yet;
            return false;
        }
        const bool ok = view.len == 0 ? Finish(self)
                                      : FeedCopy(self, static_cast<const uint8_t *>(view.buf),
                                                 static_cast<size_t>(view.len));
        PyBuffer_Release(&view);
        Py_DECREF(chunk);
        if (self->finished) {
            Py_CLEAR(self->readMethod);
        }
        return ok;
    }
    if (self->input != nullptr) {
        if (self->chunk == nullptr) {
            self->chunk = new std::vector<uint8_t>(kPathChunk);
        }
        recording::LiveInput::Result got;
        self->busy = true;
        Py_BEGIN_ALLOW_THREADS
        got = self->input->Read(self->chunk->data(), self->chunk->size());
        Py_END_ALLOW_THREADS
        self->busy = false;
        if (self->closeAsked.load()) {
            Release(self);  // closed as asked: the iteration ends (StopIteration)
            return false;
        }
        switch (got.kind) {
            case recording::LiveInput::Kind::bytes: return FeedCopy(self, self->chunk->data(), got.size);
            case recording::LiveInput::Kind::stopped:
                // A signal whose handler raised (KeyboardInterrupt): its error is set.
                return !PyErr_Occurred() && PyErr_CheckSignals() == 0;
            case recording::LiveInput::Kind::cut_short:
                self->cutPending = true;
                self->cutAt = self->input->Offset();
                break;
            case recording::LiveInput::Kind::failed:
                PyErr_SetString(PyExc_OSError, got.message.c_str());
                return false;
            case recording::LiveInput::Kind::end:
            case recording::LiveInput::Kind::idle: break;
        }
        delete self->input;
        self->input = nullptr;
        return Finish(self);
    }
    return Finish(self);  // nothing attached: only what was fed
}

// ---- Python methods ------------------------------------------------------

PyObject *New(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    static const char *keywords[] = {"max_packet_size", "search_inside_packets", "zone", nullptr};
    PyObject *maxPacketSize = nullptr, *search = nullptr, *zone = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OOO:Reader", const_cast<char **>(keywords), &maxPacketSize,
                                     &search, &zone)) {
        return nullptr;
    }
    TableOptions options;
    if (!OptionsFromPython(maxPacketSize, search, zone, options)) {
        return nullptr;
    }
    const ModuleState *state = CoreState();
    EventClasses classes{};
    if (state == nullptr || !LookUpEventClasses(*state, classes)) {
        return nullptr;
    }
    ZorvelReaderOptions settings{};
    settings.structSize = sizeof settings;
    settings.searchInsidePackets = options.searchInsidePackets ? 1 : 0;
    settings.maxPacketSize = options.maxPacketSize;
    ZorvelReader *reader = nullptr;
    const int32_t status = Zorvel_ReaderCreate(&settings, &reader);
    if (status == ZORVEL_E_ARGUMENT) {
        ClearEventClasses(classes);
        PyErr_SetString(PyExc_ValueError, "the stream reader refuses these options");
        return nullptr;
    }
    if (status != ZORVEL_OK) {
        ClearEventClasses(classes);
        return PyErr_NoMemory();
    }
    PyObject *object = type->tp_alloc(type, 0);
    if (object == nullptr) {
        ClearEventClasses(classes);
        Zorvel_ReaderDestroy(reader);
        return nullptr;
    }
    ReaderObject *self = Self(object);
    self->reader = reader;
    self->classes = classes;
    self->options = options;
    new (&self->closeAsked) std::atomic<bool>(false);
    return object;
}

void Dealloc(PyObject *object) {
    PyObject_GC_UnTrack(object);
    Release(Self(object));
    ClearEventClasses(Self(object)->classes);
    Py_TYPE(object)->tp_free(object);
}

// The collector's view: a file object that holds its own reader (a wrapper
// keeping zorvel.read(self)) makes a cycle through the read method.
int Traverse(PyObject *object, visitproc visit, void *arg) {
    Py_VISIT(Self(object)->memory);
    Py_VISIT(Self(object)->readMethod);
    Py_VISIT(Self(object)->path);
    return TraverseEventClasses(Self(object)->classes, visit, arg);
}

// Closes the reader: the library's reader may point into the memory, and
// a finalizer of the cycle may still call it, which then finds it closed.
int Clear(PyObject *object) {
    Release(Self(object));
    ClearEventClasses(Self(object)->classes);
    return 0;
}

PyObject *Feed(PyObject *object, PyObject *data) {
    ReaderObject *self = Self(object);
    if (!Usable(self)) {
        return nullptr;
    }
    if (self->finished) {
        PyErr_SetString(PyExc_ValueError, "feed() after finish()");
        return nullptr;
    }
    if (self->memory != nullptr || self->readMethod != nullptr || self->input != nullptr) {
        PyErr_SetString(PyExc_ValueError, "feed() on a reader of zorvel.read(), which reads its own input");
        return nullptr;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "feed() takes a bytes-like object, not '%.100s'", Py_TYPE(data)->tp_name);
        }
        return nullptr;
    }
    const bool ok = view.len == 0 || FeedCopy(self, static_cast<const uint8_t *>(view.buf), size_t(view.len));
    PyBuffer_Release(&view);
    if (!ok) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *FinishMethod(PyObject *object, PyObject *) {
    ReaderObject *self = Self(object);
    if (!Usable(self) || !Finish(self)) {
        return nullptr;
    }
    Py_CLEAR(self->readMethod);
    Py_RETURN_NONE;
}

PyObject *Close(PyObject *object, PyObject *) {
    ReaderObject *self = Self(object);
    if (self->busy && self->input != nullptr) {
        // Another thread waits on the path (a followed file): it stops and
        // closes the reader itself, its iteration ending.
        self->closeAsked.store(true);
        Py_RETURN_NONE;
    }
    if (self->busy) {
        PyErr_SetString(PyExc_RuntimeError, kInUse);
        return nullptr;
    }
    Release(self);
    Py_RETURN_NONE;
}

PyObject *Enter(PyObject *object, PyObject *) {
    if (!Usable(Self(object))) {
        return nullptr;
    }
    return Py_NewRef(object);
}

PyObject *Exit(PyObject *object, PyObject *) { return Close(object, nullptr); }

// Attaches a whole stream in memory (zorvel.read of bytes and of regular
// files); only a reader that has been fed nothing takes one.
PyObject *AttachMemory(ReaderObject *self, PyObject *source) {
    if (self->memory != nullptr || self->readMethod != nullptr || self->input != nullptr || self->finished) {
        PyErr_SetString(PyExc_ValueError, "the reader already has its input");
        return nullptr;
    }
    Py_INCREF(source);
    self->memory = source;
    self->memoryFed = 0;
    Py_RETURN_NONE;
}

// Internal: reads the rest of the input from a path (mapped when it is a
// regular file), a file object or a bytes-like object.
PyObject *Attach(PyObject *object, PyObject *args) {
    ReaderObject *self = Self(object);
    const char *kind = nullptr;
    PyObject *source = nullptr;
    int follow = 0;
    double idle = 0;
    if (!PyArg_ParseTuple(args, "sO|pd", &kind, &source, &follow, &idle) || !Usable(self)) {
        return nullptr;
    }
    const std::string_view what(kind);
    if (what == "path") {
        if (self->memory != nullptr || self->readMethod != nullptr || self->input != nullptr || self->finished) {
            PyErr_SetString(PyExc_ValueError, "the reader already has its input");
            return nullptr;
        }
        OpenedPath opened;
        if (!OpenPath(source, opened)) {
            return nullptr;
        }
        PyObject *encoded = nullptr;
        if (!PyUnicode_FSConverter(source, &encoded)) {
            close(opened.fd);
            return nullptr;
        }
        recording::LiveInputOptions live;
        live.follow = follow != 0;
        live.idleSeconds = idle;
        // Asked between reads and waits, without the GIL: a signal's handler
        // (Ctrl-C) runs, and its exception ends the reading.
        live.stopRequested = [self] {
            if (self->closeAsked.load()) {
                return true;
            }
            const PyGILState_STATE held = PyGILState_Ensure();
            const bool stop = PyErr_Occurred() != nullptr || PyErr_CheckSignals() < 0;
            PyGILState_Release(held);
            return stop;
        };
        std::string error;
        const std::string name = PyBytes_AS_STRING(encoded);
        Py_DECREF(encoded);
        self->input = recording::LiveInput::Adopt(opened.fd, true, name, name, std::move(live), error).release();
        if (self->input == nullptr) {
            PyErr_SetString(PyExc_OSError, error.c_str());
            return nullptr;
        }
        Py_INCREF(source);
        Py_XSETREF(self->path, source);
        Py_RETURN_NONE;
    }
    if (what == "file") {
        // read1() hands out what has arrived (a pipe, a socket), read() waits for all it asks.
        PyObject *method = PyObject_GetAttrString(source, "read1");
        if (method == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
                return nullptr;
            }
            PyErr_Clear();
            if ((method = PyObject_GetAttrString(source, "read")) == nullptr) {
                return nullptr;
            }
        }
        Py_XSETREF(self->readMethod, method);
        Py_RETURN_NONE;
    }
    PyObject *held = HoldBuffer(source);
    if (held == nullptr) {
        return nullptr;
    }
    PyObject *result = AttachMemory(self, held);
    Py_DECREF(held);
    return result;
}

PyObject *Next(PyObject *object) {
    ReaderObject *self = Self(object);
    if (!Usable(self)) {
        return nullptr;
    }
    ZorvelStreamEvent event{};
    event.structSize = sizeof event;
    for (;;) {
        if (Zorvel_ReaderNext(self->reader, &event) == 1) {
            // After a cut: what the end reports there (a truncated end,
            // bytes passed over up to it) is the cut, which the error reports.
            const uint64_t end = event.offset + event.size;
            if (self->cutPending &&
                (event.kind == ZORVEL_EVENT_PACKET ? end > self->cutAt : end >= self->cutAt)) {
                continue;
            }
            return MakeEvent(self, event);
        }
        if (self->cutPending) {
            self->cutPending = false;
            return RaiseCutShort(self->path, self->cutAt);
        }
        const bool attached = self->readMethod != nullptr || self->input != nullptr || (self->memory && !self->finished);
        if (!attached) {
            return nullptr;  // nothing more until the next feed(): StopIteration
        }
        // Input that never ends, or never brings an event (a device of
        // zeros), keeps this loop going: a signal (Ctrl-C) stops it.
        if (PyErr_CheckSignals() < 0) {
            return nullptr;
        }
        bool idle = false;
        if (!Pull(self, idle)) {
            return nullptr;  // an error, or StopIteration until the source has more
        }
    }
}

PyObject *GetClosed(PyObject *object, void *) { return PyBool_FromLong(Self(object)->reader == nullptr); }
PyObject *GetFinished(PyObject *object, void *) { return PyBool_FromLong(Self(object)->finished); }
PyObject *GetBuffered(PyObject *object, void *) {
    ReaderObject *self = Self(object);
    if (self->reader == nullptr) {
        return PyLong_FromLong(0);
    }
    if (self->busy) {  // the library may be changing it on another thread
        PyErr_SetString(PyExc_RuntimeError, kInUse);
        return nullptr;
    }
    return PyLong_FromUnsignedLongLong(Zorvel_ReaderBufferedSize(self->reader));
}
PyObject *GetZone(PyObject *object, void *) { return PyUnicode_FromString(ZoneRuleName(Self(object)->options.rule)); }

PyMethodDef kMethods[] = {
    {"feed", Feed, METH_O,
     PyDoc_STR("feed(data)\n--\n\nHands the reader the next bytes of the stream (any bytes-like object, in any "
               "chunks); they are copied as far as the reader needs them. ValueError after finish() or close().")},
    {"finish", FinishMethod, METH_NOARGS,
     PyDoc_STR("finish()\n--\n\nThe stream has ended: iteration then hands out what is left, a truncated end "
               "included.")},
    {"close", Close, METH_NOARGS,
     PyDoc_STR("close()\n--\n\nReleases the reader's buffer. Events handed out stay valid. Calling it again does "
               "nothing. Called from another thread while this reader waits on a path (a file followed "
               "with follow=True), it ends that iteration (StopIteration there) within about 0.1 s, and "
               "the reader is closed when it has.")},
    {"__enter__", Enter, METH_NOARGS, nullptr},
    {"__exit__", Exit, METH_VARARGS, nullptr},
    {"_attach", Attach, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kGetSet[] = {
    {"closed", GetClosed, nullptr, PyDoc_STR("True after close()."), nullptr},
    {"finished", GetFinished, nullptr, PyDoc_STR("True once the end of the stream is known."), nullptr},
    {"buffered_size", GetBuffered, nullptr, PyDoc_STR("Bytes the reader holds for events not yet decided."),
     nullptr},
    {"zone", GetZone, nullptr, PyDoc_STR("The zone rule its packets are decoded by."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject ReaderType = {PyVarObject_HEAD_INIT(nullptr, 0)};

int InitReaderType(PyObject *module) {
    if (PyType_HasFeature(&ReaderType, Py_TPFLAGS_READY)) {
        // Another interpreter's import made it: it is shared.
        return PyModule_AddObjectRef(module, "Reader", reinterpret_cast<PyObject *>(&ReaderType));
    }
    ReaderType.tp_name = "zorvel.Reader";
    ReaderType.tp_basicsize = sizeof(ReaderObject);
    ReaderType.tp_dealloc = Dealloc;
    ReaderType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    ReaderType.tp_traverse = Traverse;
    ReaderType.tp_clear = Clear;
    ReaderType.tp_doc = PyDoc_STR(
        "Reader(*, max_packet_size=67108864, search_inside_packets=True, zone='packet-date')\n--\n\n"
        "Splits a byte stream fed in any chunks into events, in stream order:\n\n"
        "- Packet: a packet that decoded (as soon as its last byte has arrived);\n"
        "- Malformed: a packet whose framing is sound but that does not decode;\n"
        "- Skipped: bytes where no packet starts (damage), with the library's reason;\n"
        "- Truncated: the stream ended inside a packet (after finish());\n"
        "- Damaged: a claim whose length word was contradicted by a packet found inside it; size\n"
        "  is the bytes it really covered. It follows the packet handed out for its offset, or\n"
        "  comes alone for a claim decided before its end (the packets inside it confirmed one\n"
        "  another; those after it come out at once) or one the stream ended inside.\n\n"
        "Every byte of the stream lies in exactly one packet (standing or damaged), skipped range or\n"
        "truncated end. Events do not depend on how the bytes were chunked.\n\n"
        "max_packet_size: the largest packet (4 + length word) held whole; a longer one is handed\n"
        "out as a prefix of its first 1040 bytes (is_prefix True), all any decode reads; 0 takes the\n"
        "default, and values below 1040 count as 1040. search_inside_packets: look for\n"
        "packets inside the bytes a damaged packet claimed. zone: 'packet-date' (daylight saving\n"
        "judged at the packet's own date), 'now' (at the time of the call) or 'packet' (believe the\n"
        "zone the packet carries).\n\n"
        "Iterating yields the events ready so far and stops; feed() more and iterate again. Events\n"
        "own their bytes: they stay valid after the reader moves on or is closed. One thread at a\n"
        "time per reader; a context manager closes it.");
    ReaderType.tp_new = New;
    ReaderType.tp_iter = PyObject_SelfIter;
    ReaderType.tp_iternext = Next;
    ReaderType.tp_methods = kMethods;
    ReaderType.tp_getset = kGetSet;
    if (PyType_Ready(&ReaderType) < 0) {
        return -1;
    }
    Py_INCREF(&ReaderType);
    return PyModule_AddObject(module, "Reader", reinterpret_cast<PyObject *>(&ReaderType));
}

}  // namespace zorvel::python
