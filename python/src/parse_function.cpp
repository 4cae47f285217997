/*
 * Decodes one packet from a Python buffer into an object of the package's packet class. The
 * arguments and the class are settled before the buffer is taken, so that only the later exits
 * have to release it. NewPacket does the decoding; when it refuses the bytes, its reason becomes a
 * MalformedPacket exception here.
 */
#include "parse_function.h"

#include <algorithm>
#include <cstdint>

#include <zorvel.h>

#include "event_classes.h"
#include "module_state.h"
#include "packet_object.h"
#include "python_options.h"

namespace zorvel::python {

PyObject *Parse(PyObject *module, PyObject *args, PyObject *kwargs) {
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
    const ModuleState &state = *static_cast<ModuleState *>(PyModule_GetState(module));
    PyTypeObject *packetClass = LookUpPacketClass(state);
    if (packetClass == nullptr) {
        return nullptr;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) {
        Py_DECREF(packetClass);
        return nullptr;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(view.buf);
    const size_t count = static_cast<size_t>(view.len);
    // The first four bytes are the length L, highest byte first, and do not count themselves: 00
    // 00 00 10 gives L = 16 and a size of 20. With fewer than four bytes the size is unknown and
    // stays 0.
    const uint64_t size = count >= 4 ? uint64_t{4} + (uint64_t{bytes[0]} << 24 | uint64_t{bytes[1]} << 16 |
                                                      uint64_t{bytes[2]} << 8 | bytes[3])
                                     : 0;
    // Bytes after the packet are ignored: for a size of 20, a buffer of 100 bytes gives 20 held,
    // and one of 12 gives 12 held and marks a prefix.
    const size_t held = count < 4 ? count : static_cast<size_t>(std::min<uint64_t>(count, size));
    // bytes cannot change: the packet keeps it. Other buffers are copied,
    // and so are a bytes subclass's, whose instance may hold the packet
    // (a cycle no collector sees through packets).
    PyObject *owner = PyBytes_CheckExact(data) ? data : nullptr;
    int32_t reason = ZORVEL_REASON_NONE;
    PyObject *packet =
        NewPacket(packetClass, options.rule, bytes, held, size, held < size, nullptr, owner, reason);
    // The view can go now, because the packet holds either a reference to the bytes object or its
    // own copy.
    PyBuffer_Release(&view);
    Py_DECREF(packetClass);
    // Null without a Python error means that the bytes did not decode; any other failure is passed
    // on as it is.
    if (packet != nullptr || PyErr_Occurred()) {
        return packet;
    }
    PyObject *malformed = state.malformedPacket;
    PyObject *error = PyObject_CallFunction(malformed, "ss", Zorvel_ReasonName(reason),
                                            Zorvel_ReasonText(reason));
    if (error != nullptr) {
        PyErr_SetObject(malformed, error);
        Py_DECREF(error);
    }
    return nullptr;
}

}  // namespace zorvel::python
