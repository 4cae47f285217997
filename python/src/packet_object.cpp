/*
 * Turns one packet's bytes into a Python object and answers its attributes from there. NewPacket
 * chooses where the bytes and the decode copy lie, decodes them into `record` and fills the other
 * fields; the getters read from these. Simple fields are ready at once, while polygons, elements,
 * audio details and document text are worked out anew on each read. The record points into the
 * object's storage or into the owner's bytes, so neither may move or go away while the object
 * lives. InitPacketType has to run before a packet is made, and the module's state must be filled
 * before the text getters are used.
 */
#include "packet_object.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "copy_decode.h"
#include "document_text.h"
#include "key_frame.h"
#include "module_state.h"

namespace zorvel::python {
namespace {

PacketObject *Self(PyObject *object) { return reinterpret_cast<PacketObject *>(object); }
const PacketInfo &Base(PyObject *object) { return Self(object)->record.base; }

PyObject *Unsigned(uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
PyObject *Bool(bool value) { return PyBool_FromLong(value); }

// The four code bytes as text, each byte one character (Latin-1), cached
// in the module's state.
PyObject *CodecText(const uint8_t *code) {
    // A getter receives the packet and not the module, so the state is looked up through the
    // interpreter.
    ModuleState *state = CoreState();
    if (state == nullptr) {
        return nullptr;
    }
    const uint32_t key = recording::BigEndian32(code);
    // Folds higher bits of the code into the low four to pick one of 16 entries. For "h264" the
    // key is 0x68323634; the low four bits of the key and of its two shifts are 4, 12 and 4, which
    // give entry 12.
    CodecTextEntry &entry = state->codecTexts[(key ^ (key >> 7) ^ (key >> 15)) & 15];
    // Two codes can share an entry, so the whole key is compared; the newer code then replaces the
    // older. A free entry's key means nothing, hence the test for null first.
    if (entry.text == nullptr || entry.key != key) {
        PyObject *text = PyUnicode_DecodeLatin1(reinterpret_cast<const char *>(code), 4, nullptr);
        if (text == nullptr) {
            return nullptr;
        }
        // Packets' callers hold references of their own to the old text, so dropping the cache's
        // reference does not take it from them.
        Py_XDECREF(entry.text);
        entry = {key, text};
    }
    return Py_NewRef(entry.text);
}

PyObject *MediaClassText(uint32_t mediaClass) {
    const ModuleState *state = CoreState();
    if (state == nullptr) {
        return nullptr;
    }
    // PyTuple_GET_ITEM checks no bounds, and the tuple ends at ZORVEL_MEDIA_METADATA, so a higher
    // class number is read as unknown.
    if (mediaClass > ZORVEL_MEDIA_METADATA) {
        mediaClass = ZORVEL_MEDIA_UNKNOWN;
    }
    return Py_NewRef(PyTuple_GET_ITEM(state->mediaClassNames, mediaClass));
}

// ---- attributes read for every packet ----------------------------------

PyObject *GetOffset(PyObject *self, void *) {
    // A flag is needed because 0 is a real offset, that of a packet at the very start of its
    // stream.
    if (!Self(self)->hasOffset) {
        Py_RETURN_NONE;
    }
    return Unsigned(Self(self)->offset);
}
PyObject *GetSize(PyObject *self, void *) { return Unsigned(Self(self)->size); }
// The code follows the four bytes of the length word.
PyObject *GetCodec(PyObject *self, void *) { return CodecText(Self(self)->bytes + 4); }
PyObject *GetCodecType(PyObject *self, void *) { return Unsigned(Base(self).codecType); }
PyObject *GetMediaClass(PyObject *self, void *) { return MediaClassText(Self(self)->mediaClass); }
PyObject *GetHeaderLength(PyObject *self, void *) { return Unsigned(Base(self).headerLength); }
PyObject *GetPayloadLength(PyObject *self, void *) { return Unsigned(Base(self).payloadLength); }
PyObject *GetTimestamp(PyObject *self, void *) { return Unsigned(Base(self).timestamp); }
PyObject *GetMilliseconds(PyObject *self, void *) { return Unsigned(Base(self).milliseconds); }
// Read from the packet's own byte 10, as GetHeader does for its second item, and not from the
// decoded record.
PyObject *GetIsLocalTime(PyObject *self, void *) { return Bool((Self(self)->bytes[10] & 0x20) != 0); }
PyObject *GetUtc(PyObject *self, void *) { return Unsigned(Self(self)->record.utcTimestamp); }
PyObject *GetIoStatus(PyObject *self, void *) { return Unsigned(Base(self).ioStatus); }
PyObject *GetIsPrefix(PyObject *self, void *) { return Bool(Self(self)->isPrefix); }
PyObject *GetTemperatureAlert(PyObject *self, void *) { return Bool(Self(self)->record.temperatureAlert != 0); }
PyObject *GetDigitalOutput(PyObject *self, void *) {
    return Unsigned(recording::DigitalOutput(Self(self)->record, Self(self)->mediaClass));
}
PyObject *GetZoneRule(PyObject *self, void *) { return PyUnicode_FromString(ZoneRuleName(Self(self)->rule)); }

// The payload bytes held: a prefix packet holds only its leading ones.
PyObject *GetPayload(PyObject *self, void *) {
    const PacketObject *packet = Self(self);
    const uint64_t start = packet->record.base.headerLength;
    // Ends at the announced payload or at the last byte held, whichever comes first. With a header
    // of 20, a payload of 1000 and 500 bytes held, the result is bytes 20 to 499, which is 480
    // bytes. The sum is made in 64 bits so that it cannot wrap.
    const uint64_t end = std::min<uint64_t>(start + packet->record.base.payloadLength, uint64_t(packet->held));
    // Covers an empty payload and a prefix that ends within the header; past this test `end -
    // start` cannot go below zero.
    if (start >= end) {
        return PyBytes_FromStringAndSize("", 0);
    }
    return PyBytes_FromStringAndSize(reinterpret_cast<const char *>(packet->bytes + start),
                                     static_cast<Py_ssize_t>(end - start));
}

// Whether a video frame is one a decoder can start at (None when its bytes
// do not tell, and for other classes).
PyObject *GetKeyFrame(PyObject *self, void *) {
    const PacketObject *packet = Self(self);
    const uint64_t start = packet->record.base.headerLength;
    const uint64_t end = std::min<uint64_t>(start + packet->record.base.payloadLength, uint64_t(packet->held));
    const std::span<const uint8_t> payload =
        start < end ? std::span<const uint8_t>(packet->bytes + start, static_cast<size_t>(end - start))
                    : std::span<const uint8_t>();
    const std::optional<bool> key = recording::IsKeyFrame(packet->record.base.codecType, payload);
    // No answer is kept apart from False: None says that the frame's kind is not known, False that
    // it is known not to be a key frame.
    if (!key) {
        Py_RETURN_NONE;
    }
    return Bool(*key);
}

// ---- raw parts the Python class turns into records ---------------------

PyObject *GetZone(PyObject *self, void *) {
    const PacketInfoV3 &record = Self(self)->record;
    return Py_BuildValue("(iiO)", record.utcOffset, record.dstBias,
                         record.timeZoneFromPacket ? Py_True : Py_False);
}

PyObject *GetHeader(PyObject *self, void *) {
    const PacketObject *packet = Self(self);
    const PacketInfo &base = packet->record.base;
    // Each "k" takes an unsigned long from the variable arguments, so the 32-bit fields are
    // widened by hand; without the casts the argument sizes would not match the format.
    return Py_BuildValue("(kOkkkkks)", static_cast<unsigned long>(recording::BigEndian32(packet->bytes + 13)),
                         (packet->bytes[10] & 0x20) ? Py_True : Py_False, static_cast<unsigned long>(base.byte8High),
                         static_cast<unsigned long>(base.byte8Low), static_cast<unsigned long>(base.byte10Bit4),
                         static_cast<unsigned long>(base.motionTrailerBit),
                         static_cast<unsigned long>(packet->record.tlvLength), Zorvel_CodecName(base.codecType));
}

PyObject *GetWindows(PyObject *self, void *) {
    const PacketObject *packet = Self(self);
    PyObject *list = PyList_New(0);
    // One return serves two cases: a null list with its error set, and the empty list of a packet
    // that is not video.
    if (list == nullptr || packet->mediaClass != ZORVEL_MEDIA_VIDEO) {
        return list;
    }
    const MotionWindowInfo &motion = packet->record.base.motion;
    for (int k = 0; k < 3; ++k) {
        // A disabled window is left out, but the item carries its index `k`, so the numbering
        // survives. If only the last window is enabled, the list has one item and that item starts
        // with 2.
        if (!motion.windowEnabled[k]) {
            continue;
        }
        const auto &r = motion.windowRect[k];
        PyObject *item = Py_BuildValue("(iOi(iiii))", k, motion.windowAlert[k] ? Py_True : Py_False,
                                       int{motion.windowLevel[k]}, r[0], r[1], r[2], r[3]);
        if (item == nullptr || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            Py_DECREF(list);
            return nullptr;
        }
        // PyList_Append took a reference of its own, so the one from Py_BuildValue has to be
        // released here.
        Py_DECREF(item);
    }
    return list;
}

PyObject *GetPolygons(PyObject *self, void *) {
    PacketObject *packet = Self(self);
    // The entries start out unset; only the first `count`, which the decode reports, may be read.
    std::array<PolygonMotionEntry, 255> entries;
    const uint32_t count = recording::DecodePolygons(packet->record, packet->mediaClass, entries);
    PyObject *list = PyList_New(0);
    for (uint32_t i = 0; list != nullptr && i < count; ++i) {
        const PolygonMotionEntry &e = entries[i];
        const auto &p = e.points;
        PyObject *item = Py_BuildValue("(iOi(iiiiiiii))", int{e.polygonId}, e.alert ? Py_True : Py_False,
                                       int{e.level}, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        if (item == nullptr || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            // A null list also ends the loop, so the function returns null with the error still
            // set.
            Py_CLEAR(list);
        } else {
            Py_DECREF(item);
        }
    }
    return list;
}

// Called by the library's walk for a tag element, with GetElements' list as `userData`. The list
// is only borrowed here. The result 0 lets the walk go on.
int32_t CollectElement(void *userData, TlvElement *element) {
    PyObject *list = static_cast<PyObject *>(userData);
    const char *value = reinterpret_cast<const char *>(element->value);
    // "y#" turns a null pointer into None, so an element without a value is given an empty string
    // and length 0 to keep the item's type bytes.
    PyObject *item = Py_BuildValue("(ky#k)", static_cast<unsigned long>(element->tag), value == nullptr ? "" : value,
                                   static_cast<Py_ssize_t>(value == nullptr ? 0 : element->length),
                                   static_cast<unsigned long>(element->bitShift));
    if (item == nullptr || PyList_Append(list, item) < 0) {
        Py_XDECREF(item);
        return 1;  // stops the walk; the error stays set
    }
    Py_DECREF(item);
    return 0;
}

PyObject *GetElements(PyObject *self, void *) {
    PacketObject *packet = Self(self);
    PyObject *list = PyList_New(0);
    const PacketInfoV3 &record = packet->record;
    if (list != nullptr && record.tlvData != nullptr && record.tlvLength > 0) {
        // The walk reads the area only; the copy is the object's own.
        (void)Zorvel_ParseLoop(record.tlvData, record.tlvLength, CollectElement, list);
        // The walk's own status is dropped, and a pending Python error is what marks failure. A
        // walk that ends early for another reason still returns the elements collected up to
        // there.
        if (PyErr_Occurred()) {
            Py_CLEAR(list);
        }
    }
    return list;
}

PyObject *Marked(uint32_t value) {
    // The marker bit tells a value of 0 that is present from one that is absent. It is stripped
    // before the number goes to Python.
    if (!(value & ZORVEL_PRESENT_MARKER)) {
        Py_RETURN_NONE;
    }
    return Unsigned(value & ~ZORVEL_PRESENT_MARKER);
}

PyObject *GetVuExt(PyObject *self, void *) {
    const PacketObject *packet = Self(self);
    if (packet->mediaClass != ZORVEL_MEDIA_VIDEO) {
        Py_RETURN_NONE;
    }
    const VuExtInfo &vu = packet->record.vuExt;
    PyObject *tag0 = Marked(vu.tag0Value);
    PyObject *tag24 = Marked(vu.tag24Value);
    PyObject *tag16 = nullptr;
    if (vu.tag16Present) {
        const auto &v = vu.tag16Values;
        tag16 = Py_BuildValue("(iiiiii)", v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
        tag16 = Py_NewRef(Py_None);
    }
    PyObject *result = nullptr;
    // Any of the three may have failed. The result then stays null with the error set, and the
    // releases below accept null. PyTuple_Pack takes its own references, so they are released
    // after success too.
    if (tag0 != nullptr && tag16 != nullptr && tag24 != nullptr) {
        result = PyTuple_Pack(3, tag0, tag16, tag24);
    }
    Py_XDECREF(tag0);
    Py_XDECREF(tag16);
    Py_XDECREF(tag24);
    return result;
}

PyObject *GetAudio(PyObject *self, void *) {
    const PacketObject *packet = Self(self);
    if (packet->mediaClass != ZORVEL_MEDIA_AUDIO) {
        Py_RETURN_NONE;
    }
    const PacketInfo &base = packet->record.base;
    // Zeroed first, so a size that the library does not fill in reads as 0.
    std::array<uint32_t, 256> sizes{};
    (void)Zorvel_GetEveryAudioInfo(base.data, sizes.data());
    // The tuple stops at the 256 slots of `sizes`, while the frame count returned beside it is not
    // limited: a count of 300 would come with 256 sizes.
    const uint32_t count = std::min<uint32_t>(base.frameCount, 256);
    PyObject *frameSizes = PyTuple_New(count);
    if (frameSizes == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PyObject *size = Unsigned(sizes[i]);
        if (size == nullptr) {
            Py_DECREF(frameSizes);
            return nullptr;
        }
        PyTuple_SET_ITEM(frameSizes, i, size);
    }
    // Byte 20 bit 5: the block carries an extra value.
    const bool hasExtra = (base.data[20] & 0x20) != 0;
    const AudioExtInfo extra = ZorvelReadAudioExt(&base);
    PyObject *extraValue = hasExtra ? Unsigned(extra.audioExtValue) : Py_NewRef(Py_None);
    PyObject *extraFlag = hasExtra ? Bool(extra.audioExtFlag != 0) : Py_NewRef(Py_None);
    // "N" hands the references to `frameSizes`, `extraValue` and `extraFlag` over to the result,
    // so none of them is released afterwards. "O" adds a reference, as the shared True and False
    // need.
    PyObject *result = Py_BuildValue("(kNOkiNN)", static_cast<unsigned long>(base.frameCount), frameSizes,
                                     base.sameFrameSize ? Py_True : Py_False,
                                     static_cast<unsigned long>(base.sampleRate), int{base.channels}, extraValue,
                                     extraFlag);
    return result;
}

// The metadata document's text, at most `limit` bytes of it (None: all),
// with whether it was cut; None for other classes.
PyObject *DocumentTextMethod(PyObject *self, PyObject *args) {
    // Without an argument the limit is the largest size there is, which leaves the text whole; a
    // negative limit is taken as 0 further down.
    Py_ssize_t limit = PY_SSIZE_T_MAX;
    if (!PyArg_ParseTuple(args, "|n", &limit)) {
        return nullptr;
    }
    const PacketObject *packet = Self(self);
    if (packet->mediaClass != ZORVEL_MEDIA_METADATA) {
        Py_RETURN_NONE;
    }
    const uint64_t start = packet->record.base.headerLength;
    const uint64_t end = start + packet->record.base.payloadLength;
    // Where the bytes held end before the payload does, the text stops there. With a header of 20,
    // a payload of 1000 and 520 bytes held, 500 bytes go to DocumentText, and the result is marked
    // as cut even if `cut` stays false.
    const uint64_t held = std::min<uint64_t>(end, uint64_t(packet->held));
    bool cut = false;
    std::string text;
    if (start < held) {
        recording::DocumentText(packet->bytes + start, static_cast<size_t>(held - start),
                             static_cast<size_t>(limit < 0 ? 0 : limit), text, cut);
    }
    return Py_BuildValue("(s#O)", text.data(), static_cast<Py_ssize_t>(text.size()),
                         (cut || held < end) ? Py_True : Py_False);
}

void Dealloc(PyObject *self) {
    // The owner is null when the bytes lie in the object itself, and also when NewPacket drops an
    // object whose decode failed, since tp_alloc hands out zeroed memory.
    Py_XDECREF(Self(self)->owner);
    Py_TYPE(self)->tp_free(self);
}

// No entry has a setter, so the attributes are read-only. The names with an underscore return
// plain tuples and lists.
PyGetSetDef kGetSet[] = {
    {"offset", GetOffset, nullptr, PyDoc_STR("Where the packet starts in its stream (int), or None from parse()."),
     nullptr},
    {"size", GetSize, nullptr, PyDoc_STR("The bytes the packet claims: 4 + its length word."), nullptr},
    {"codec", GetCodec, nullptr,
     PyDoc_STR("The four-character codec code as it stands in the packet (\"h264\", \"aac \" with its space, "
               "\"PCMU\")."),
     nullptr},
    {"codec_type", GetCodecType, nullptr, PyDoc_STR("The library's codec value (CodecH264 = 0x8, ...)."), nullptr},
    {"media_class", GetMediaClass, nullptr, PyDoc_STR("\"video\", \"audio\" or \"metadata\"."), nullptr},
    {"header_length", GetHeaderLength, nullptr, PyDoc_STR("Bytes before the payload: 20 + 4 * extension words."),
     nullptr},
    {"payload_length", GetPayloadLength, nullptr, PyDoc_STR("Bytes of payload the packet announces."), nullptr},
    {"payload", GetPayload, nullptr,
     PyDoc_STR("The payload as bytes (a prefix packet holds only its leading bytes)."), nullptr},
    {"timestamp", GetTimestamp, nullptr,
     PyDoc_STR("The packet's time as local time of its zone, in seconds (the decoded record's timestamp)."),
     nullptr},
    {"milliseconds", GetMilliseconds, nullptr, PyDoc_STR("The milliseconds of the packet's time (0 to 65535)."),
     nullptr},
    {"is_local_time", GetIsLocalTime, nullptr,
     PyDoc_STR("True when the camera stamped the packet in local time, False for a UTC stamp."), nullptr},
    {"utc", GetUtc, nullptr, PyDoc_STR("The packet's UTC time in seconds since 1970, by the chosen zone rule."),
     nullptr},
    {"io_status", GetIoStatus, nullptr, PyDoc_STR("The four I/O bits of header byte 10, or the tag-18 mask."),
     nullptr},
    {"is_prefix", GetIsPrefix, nullptr,
     PyDoc_STR("True when only the packet's first bytes are held (a packet above max_packet_size, or a prefix "
               "given to parse())."),
     nullptr},
    {"temperature_alert", GetTemperatureAlert, nullptr, PyDoc_STR("The temperature alert bit (tag 1), as bool."),
     nullptr},
    {"digital_output", GetDigitalOutput, nullptr,
     PyDoc_STR("The digital-output mask of a tag-18 element (int), 0 without one."), nullptr},
    {"key_frame", GetKeyFrame, nullptr,
     PyDoc_STR("True for a video frame a decoder can start at (an IDR or IRAP picture, an I-VOP, an intra "
               "picture, every JPEG), False for another frame, None when its bytes name no picture and for "
               "audio and metadata."),
     nullptr},
    {"zone_rule", GetZoneRule, nullptr, PyDoc_STR("The zone rule the packet was decoded by."), nullptr},
    {"_zone", GetZone, nullptr, nullptr, nullptr},
    {"_header", GetHeader, nullptr, nullptr, nullptr},
    {"_windows", GetWindows, nullptr, nullptr, nullptr},
    {"_polygons", GetPolygons, nullptr, nullptr, nullptr},
    {"_elements", GetElements, nullptr, nullptr, nullptr},
    {"_vu_ext", GetVuExt, nullptr, nullptr, nullptr},
    {"_audio", GetAudio, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kMethods[] = {
    {"_document_text", DocumentTextMethod, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject PacketBaseType = {PyVarObject_HEAD_INIT(nullptr, 0)};

int InitPacketType(PyObject *module) {
    // The type is one static object for the whole process. This test has to come before the
    // assignments below, which would otherwise overwrite the slots of a type already in use.
    if (PyType_HasFeature(&PacketBaseType, Py_TPFLAGS_READY)) {
        // Another interpreter's import made it: it is shared.
        return PyModule_AddObjectRef(module, "PacketBase", reinterpret_cast<PyObject *>(&PacketBaseType));
    }
    PacketBaseType.tp_name = "zorvel._core.PacketBase";
    // The fixed part stops where `storage` begins and an item is one byte, so the item count given
    // to tp_alloc is the number of storage bytes: 600 items give room for 600 bytes from `storage`
    // on.
    PacketBaseType.tp_basicsize = offsetof(PacketObject, storage);
    PacketBaseType.tp_itemsize = 1;
    PacketBaseType.tp_dealloc = Dealloc;
    PacketBaseType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    PacketBaseType.tp_doc = PyDoc_STR("The decoded fields of one packet (the base of zorvel.Packet).");
    PacketBaseType.tp_getset = kGetSet;
    PacketBaseType.tp_methods = kMethods;
    PacketBaseType.tp_new = nullptr;  // made by the library's calls only
    if (PyType_Ready(&PacketBaseType) < 0) {
        return -1;
    }
    // PyModule_AddObject takes a reference over, so one is added for it and the static type keeps
    // its own.
    Py_INCREF(&PacketBaseType);
    return PyModule_AddObject(module, "PacketBase", reinterpret_cast<PyObject *>(&PacketBaseType));
}

PyObject *NewPacket(PyTypeObject *type, ZoneRule rule, const uint8_t *bytes, size_t held, uint64_t size,
                    bool isPrefix, const uint64_t *offset, PyObject *owner, int32_t &reason) {
    // Bytes an owner keeps unchanged are parsed where they lie when the parse
    // writes nothing; the object then holds no copy at all.
    const bool inPlace = owner != nullptr && recording::DecodesWithoutWriting(rule, bytes, held);
    // The storage has three layouts. Parsed in place it needs no bytes; with an owner but a parse
    // that writes, it holds the decode copy alone; without an owner it holds the decode copy and
    // then `held` bytes of the packet.
    const size_t decoded = inPlace ? 0 : recording::DecodedBytes(held, size);
    const size_t inline_ = owner == nullptr ? held : 0;
    PyObject *object = type->tp_alloc(type, static_cast<Py_ssize_t>(decoded + inline_));
    if (object == nullptr) {
        return nullptr;
    }
    PacketObject *packet = Self(object);
    // Decoding comes before the owner is set, so a failure can drop the object without touching
    // the caller's reference. `reason` then says why, and no Python error is set here; callers
    // tell this case from a failed allocation by that.
    const int32_t status = inPlace ? recording::DecodeInPlace(rule, bytes, held, packet->record, reason)
                                   : recording::DecodeCopy(rule, bytes, held, packet->storage, packet->record, reason);
    if (status != ZORVEL_OK) {
        Py_DECREF(object);
        return nullptr;
    }
    // With an owner, `bytes` stays a pointer into the owner's memory, and the reference taken here
    // is what keeps it valid, in place or not.
    if (owner != nullptr) {
        Py_INCREF(owner);
        packet->owner = owner;
        packet->bytes = bytes;
    } else {
        // Placed behind the decode copy, which the record may point into and which must not be
        // overwritten.
        std::memcpy(packet->storage + decoded, bytes, held);
        packet->owner = nullptr;
        packet->bytes = packet->storage + decoded;
    }
    packet->held = static_cast<Py_ssize_t>(held);
    packet->size = size;
    packet->hasOffset = offset != nullptr;
    packet->offset = offset != nullptr ? *offset : 0;
    packet->isPrefix = isPrefix;
    packet->rule = rule;
    // Kept in the object because many getters choose by class, and the codec does not change after
    // the decode.
    packet->mediaClass = Zorvel_MediaClass(packet->record.base.codecType);
    return object;
}

}  // namespace zorvel::python
