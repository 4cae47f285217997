// zorvel._core.line_keys, damaged_error, zone_sources, zone_rules and
// line_object: the shape of the
// inspector's JSON lines (tools/recording/line_shape.h), from which the
// package's to_dict builds the same objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zorvel::python {

// line_keys: each object's name -> the tuple of its keys in line order;
// damaged_error: the sentence of a damaged claim; zone_sources: a time
// zone's "source", the host's then the packet's; zone_rules: a host zone's
// "rule", at the packet's date then now. -1 on failure.
int AddLineShape(PyObject *module);

// line_object(keys, *values): the dict of `keys` (a tuple) and `values` in
// their order, leaving out each key whose value is Ellipsis (a key the
// object does not carry) and the keys past the values. In C, as a dict
// display would be: to_dict makes several dicts a packet.
PyObject *LineObject(PyObject *module, PyObject *const *args, Py_ssize_t count);

}  // namespace zorvel::python
