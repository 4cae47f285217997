// Hands the events of the library's stream reader to the inspector's handler.
#pragma once

#include <cstdint>

#include <zorvel.hpp>

namespace zorvel::inspect {

// Hands every event `reader` has ready to `handler`; `base`: the stream
// offset where the reader's first byte lies.
template <typename Handler>
void DrainEvents(PacketReader &reader, uint64_t base, Handler &handler) {
    while (auto event = reader.next()) {
        const uint64_t at = base + event->offset;
        switch (event->kind) {
            case StreamEvent::Kind::packet:
                handler.OnPacket(at, event->packet.data(), event->packet.size());
                break;
            case StreamEvent::Kind::skipped:
                handler.OnSkipped(at, event->size);
                break;
            case StreamEvent::Kind::truncated:
                handler.OnTruncated(at, event->size, event->missing);
                break;
            case StreamEvent::Kind::damaged:
                // Not shown yet: the packet came out before its claim was
                // contradicted.
                break;
        }
    }
}

}  // namespace zorvel::inspect
