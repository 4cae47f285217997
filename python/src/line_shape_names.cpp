/*
 * Hands the key names and fixed texts of the JSON lines to Python, and builds dicts from them.
 * AddLineShape runs once for a module and publishes tuples of interned keys; LineObject then pairs
 * such a tuple with values, by position alone. The order of the keys in line_shape.h is therefore
 * the order in which a caller must pass its values.
 */
#include "line_shape_names.h"

#include "line_shape.h"

namespace zorvel::python {
namespace {

PyObject *Text(std::string_view text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Texts (the keys of one object) as a tuple of interned strings (the dicts
// built from them share their keys).
PyObject *TextTuple(std::span<const std::string_view> texts) {
    PyObject *tuple = PyTuple_New(static_cast<Py_ssize_t>(texts.size()));
    for (size_t i = 0; tuple != nullptr && i < texts.size(); ++i) {
        PyObject *key = Text(texts[i]);
        if (key == nullptr) {
            Py_CLEAR(tuple);
            break;
        }
        // Interning may swap `key` for an equal string made earlier, so it comes before the tuple
        // takes the reference over.
        PyUnicode_InternInPlace(&key);
        PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), key);
    }
    return tuple;
}

int AddTexts(PyObject *module, const char *name, std::span<const std::string_view> texts) {
    PyObject *tuple = TextTuple(texts);
    const int added = tuple == nullptr ? -1 : PyModule_AddObjectRef(module, name, tuple);
    Py_XDECREF(tuple);
    return added;
}

}  // namespace

PyObject *LineObject(PyObject *, PyObject *const *args, Py_ssize_t count) {
    if (count < 1 || !PyTuple_Check(args[0])) {
        PyErr_SetString(PyExc_TypeError, "line_object takes a tuple of keys, then the values");
        return nullptr;
    }
    PyObject *keys = args[0];
    // Fewer values than keys are allowed, but more would read past the tuple's end, as
    // PyTuple_GET_ITEM checks no bounds.
    if (count - 1 > PyTuple_GET_SIZE(keys)) {
        PyErr_SetString(PyExc_TypeError, "line_object was given more values than keys");
        return nullptr;
    }
    PyObject *object = PyDict_New();
    for (Py_ssize_t i = 1; object != nullptr && i < count; ++i) {
        // With keys (a, b, c) and the values 1 and Ellipsis the dict is {a: 1}: b is skipped and c
        // has no value. A failed insert clears `object`, which ends the loop and returns null with
        // the error set.
        if (args[i] != Py_Ellipsis && PyDict_SetItem(object, PyTuple_GET_ITEM(keys, i - 1), args[i]) < 0) {
            Py_CLEAR(object);
        }
    }
    return object;
}

int AddLineShape(PyObject *module) {
    namespace shape = recording::line_shape;
    PyObject *objects = PyDict_New();
    if (objects == nullptr) {
        return -1;
    }
    for (const shape::Object &object : shape::kObjects) {
        PyObject *keys = TextTuple(object.keys);
        PyObject *name = keys == nullptr ? nullptr : Text(object.name);
        const int put = name == nullptr ? -1 : PyDict_SetItem(objects, name, keys);
        // The dict holds its own references by now, so both are released whether or not the insert
        // worked.
        Py_XDECREF(name);
        Py_XDECREF(keys);
        if (put < 0) {
            Py_DECREF(objects);
            return -1;
        }
    }
    const int added = PyModule_AddObjectRef(module, "line_keys", objects);
    Py_DECREF(objects);
    const std::string_view sources[] = {shape::kHostZone, shape::kPacketZone};
    const std::string_view rules[] = {shape::kPacketDateRule, shape::kNowRule};
    if (added < 0 || AddTexts(module, "zone_sources", sources) < 0 || AddTexts(module, "zone_rules", rules) < 0) {
        return -1;
    }
    PyObject *sentence = Text(shape::kDamagedError);
    const int addedError = sentence == nullptr ? -1 : PyModule_AddObjectRef(module, "damaged_error", sentence);
    Py_XDECREF(sentence);
    return addedError;
}

}  // namespace zorvel::python
