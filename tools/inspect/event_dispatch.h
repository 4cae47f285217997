// Hands the events of the library's stream reader to a handler: one call per
// kind of event. The reader's state machine is the library's (src/stream/).
#pragma once

#include <cstdint>

#include <zorvel.hpp>

namespace zorvel::inspect {

// Hands one event whose bytes start at stream offset `at` to `handler`.
template <typename Handler>
void DispatchEvent(Handler &handler, uint64_t at, const StreamEvent &event) {
    switch (event.kind) {
        case StreamEvent::Kind::packet: handler.OnPacket(at, event.packet.data(), event.packet.size()); break;
        case StreamEvent::Kind::skipped: handler.OnSkipped(at, event.size, event.reason); break;
        case StreamEvent::Kind::truncated: handler.OnTruncated(at, event.size, event.missing); break;
        case StreamEvent::Kind::damaged: handler.OnDamaged(at, event.size, event.claimed); break;
    }
}

// Hands every event `reader` has ready to `handler`; `base`: the stream
// offset where the reader's first byte lies.
template <typename Handler>
void DispatchEvents(PacketReader &reader, uint64_t base, Handler &handler) {
    while (auto event = reader.next()) {
        DispatchEvent(handler, base + event->offset, *event);
    }
}

}  // namespace zorvel::inspect
