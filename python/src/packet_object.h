// The packet objects handed to Python: a decoded record and the bytes it
// came from, kept alive by the object itself.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include <zorvel.h>

#include "zone_rule.h"

namespace zorvel::python {

struct PacketObject {
    PyObject_VAR_HEAD
    // Keeps `bytes` alive (the caller's bytes object, or a mapped file);
    // null when the bytes are stored in the object after the decode copy.
    PyObject *owner;
    const uint8_t *bytes;  // the packet as held: all 4 + L bytes, or a prefix
    Py_ssize_t held;
    uint64_t size;         // 4 + L
    uint64_t offset;
    bool hasOffset;
    bool isPrefix;
    ZoneRule rule;
    uint32_t mediaClass;
    PacketInfoV3 record;   // points into storage, or into `bytes` when parsed where they lie
    uint8_t storage[1];    // the decode copy (none when parsed where it lies), then the inline bytes
};

// The base type that zorvel.Packet derives from; ready after InitPacketType.
extern PyTypeObject PacketBaseType;
int InitPacketType(PyObject *module);

// Decodes a packet into a new object of `type` (a subtype of PacketBaseType).
// `bytes` holds `held` bytes of the packet (all of it, or at least its first
// ZORVEL_PACKET_READ_LIMIT); `owner` keeps them alive, or is null and they are
// copied. Returns the object; or null with no Python error set when the
// packet does not decode (`reason` says why), or with one set on failure.
PyObject *NewPacket(PyTypeObject *type, ZoneRule rule, const uint8_t *bytes, size_t held, uint64_t size,
                    bool isPrefix, const uint64_t *offset, PyObject *owner, int32_t &reason);

}  // namespace zorvel::python
