#include "column_memory.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "huge_pages.h"

namespace zorvel::python {
namespace {

struct ColumnMemoryObject {
    PyObject_HEAD
    uint8_t *bytes;
    size_t size;      // the buffer's length
    size_t capacity;  // what was allocated
};

// Column memory whose arrays are gone. A table's columns are written once in
// full, and fresh memory costs a page fault per page on that first write
// (on several threads the largest single cost of a table); memory already
// written takes none. Sizes repeat from table to table (one per column
// width and recording size), so a block is reused for a size up to twice
// smaller than its own. At most kIdleBytes wait here (the columns of some
// two million rows).
class IdleMemory {
public:
    uint8_t *Take(size_t size, size_t &capacity) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            size_t best = idle_.size();
            for (size_t i = 0; i < idle_.size(); ++i) {
                const size_t has = idle_[i].capacity;
                if (has >= size && has / 2 <= size && (best == idle_.size() || has < idle_[best].capacity)) {
                    best = i;
                }
            }
            if (best != idle_.size()) {
                const Block block = idle_[best];
                idle_[best] = idle_.back();
                idle_.pop_back();
                idleBytes_ -= block.capacity;
                capacity = block.capacity;
                return block.bytes;
            }
        }
        capacity = size == 0 ? 1 : size;
        auto *bytes = static_cast<uint8_t *>(std::malloc(capacity));
        if (bytes != nullptr) {
            AdviseHugePages(bytes, capacity);
        }
        return bytes;
    }

    void Give(uint8_t *bytes, size_t capacity) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (idleBytes_ + capacity <= kIdleBytes) {
                idle_.push_back(Block{bytes, capacity});
                idleBytes_ += capacity;
                return;
            }
        }
        std::free(bytes);
    }

private:
    struct Block {
        uint8_t *bytes;
        size_t capacity;
    };
    static constexpr size_t kIdleBytes = size_t{192} << 20;
    std::mutex mutex_;
    std::vector<Block> idle_;
    size_t idleBytes_ = 0;
};

IdleMemory &Idle() {
    static IdleMemory *idle = new IdleMemory;  // never destroyed: objects may outlive static destructors
    return *idle;
}

ColumnMemoryObject *Self(PyObject *object) { return reinterpret_cast<ColumnMemoryObject *>(object); }

void Dealloc(PyObject *self) {
    ColumnMemoryObject *memory = Self(self);
    if (memory->bytes != nullptr) {
        Idle().Give(memory->bytes, memory->capacity);
    }
    Py_TYPE(self)->tp_free(self);
}

int GetBuffer(PyObject *self, Py_buffer *view, int flags) {
    ColumnMemoryObject *memory = Self(self);
    return PyBuffer_FillInfo(view, self, memory->bytes, static_cast<Py_ssize_t>(memory->size), 0, flags);
}

PyBufferProcs kBufferProcs = {GetBuffer, nullptr};

}  // namespace

PyTypeObject ColumnMemoryType = {PyVarObject_HEAD_INIT(nullptr, 0)};

int InitColumnMemoryType(PyObject *) {
    if (PyType_HasFeature(&ColumnMemoryType, Py_TPFLAGS_READY)) {
        return 0;  // another interpreter's import made it
    }
    ColumnMemoryType.tp_name = "zorvel._core.ColumnMemory";
    ColumnMemoryType.tp_basicsize = sizeof(ColumnMemoryObject);
    ColumnMemoryType.tp_dealloc = Dealloc;
    ColumnMemoryType.tp_as_buffer = &kBufferProcs;
    ColumnMemoryType.tp_flags = Py_TPFLAGS_DEFAULT;
    ColumnMemoryType.tp_doc = PyDoc_STR("The writable bytes of one column of a table.");
    return PyType_Ready(&ColumnMemoryType);
}

PyObject *NewColumnMemory(size_t size, uint8_t *&bytes) {
    PyObject *object = ColumnMemoryType.tp_alloc(&ColumnMemoryType, 0);
    if (object == nullptr) {
        return nullptr;
    }
    ColumnMemoryObject *memory = Self(object);
    memory->size = size;
    memory->bytes = Idle().Take(size, memory->capacity);
    if (memory->bytes == nullptr) {
        Py_DECREF(object);
        return PyErr_NoMemory();
    }
    bytes = memory->bytes;
    return object;
}

}  // namespace zorvel::python
