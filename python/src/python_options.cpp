/*
 * Turns Python option values into a TableOptions, stopping at the first bad one with an exception
 * set. The keyword form looks its values up in a dict and hands them to the shared check. Options
 * are written one by one, so a false return can leave the earlier ones already changed.
 */
#include "python_options.h"

namespace zorvel::python {

bool OptionsFromPython(PyObject *maxPacketSize, PyObject *searchInsidePackets, PyObject *zone,
                       TableOptions &options) {
    if (maxPacketSize != nullptr) {
        // In Python bool is a subclass of int, so PyLong_Check alone would take True as a size of
        // 1.
        if (!PyLong_Check(maxPacketSize) || PyBool_Check(maxPacketSize)) {
            PyErr_Format(PyExc_TypeError, "max_packet_size must be an int, not '%.100s'",
                         Py_TYPE(maxPacketSize)->tp_name);
            return false;
        }
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(maxPacketSize, &overflow);
        if (value == -1 && PyErr_Occurred()) {
            return false;
        }
        // Out of range, value is -1 with no exception set, and the sign is in overflow: -5 fails
        // by value, -2**70 by overflow.
        if (overflow < 0 || (overflow == 0 && value < 0)) {
            PyErr_SetString(PyExc_ValueError, "max_packet_size must not be negative");
            return false;
        }
        // An int too large for long long, such as 2**70, counts as UINT64_MAX instead of failing;
        // 0 selects the default.
        options.maxPacketSize = EffectiveMaxPacketSize(overflow > 0 ? UINT64_MAX : static_cast<uint64_t>(value));
    }
    if (searchInsidePackets != nullptr) {
        if (!PyBool_Check(searchInsidePackets)) {
            PyErr_Format(PyExc_TypeError, "search_inside_packets must be True or False, not '%.100s'",
                         Py_TYPE(searchInsidePackets)->tp_name);
            return false;
        }
        options.searchInsidePackets = searchInsidePackets == Py_True;
    }
    if (zone != nullptr) {
        if (!PyUnicode_Check(zone)) {
            PyErr_Format(PyExc_TypeError, "zone must be a str, not '%.100s'", Py_TYPE(zone)->tp_name);
            return false;
        }
        Py_ssize_t length = 0;
        // The UTF-8 bytes belong to the str object: they are not freed here and last as long as
        // zone.
        const char *name = PyUnicode_AsUTF8AndSize(zone, &length);
        if (name == nullptr) {
            return false;
        }
        if (!ZoneRuleFromName(std::string_view(name, static_cast<size_t>(length)), options.rule)) {
            PyErr_Format(PyExc_ValueError, "zone must be \"packet-date\", \"now\" or \"packet\", not %R", zone);
            return false;
        }
    }
    return true;
}

bool TableOptionsFromKeywords(PyObject *kwargs, TableOptions &options) {
    PyObject *max = nullptr, *search = nullptr, *zone = nullptr;
    if (kwargs != nullptr) {
        // These are borrowed references, null for a missing key, which keeps that option's
        // default.
        max = PyDict_GetItemString(kwargs, "max_packet_size");
        search = PyDict_GetItemString(kwargs, "search_inside_packets");
        zone = PyDict_GetItemString(kwargs, "zone");
        PyObject *coded = PyDict_GetItemString(kwargs, "_coded");
        options.coded = coded != nullptr && PyObject_IsTrue(coded) == 1;
    }
    return OptionsFromPython(max, search, zone, options);
}

}  // namespace zorvel::python
