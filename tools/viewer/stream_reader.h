// Hands the events of the library's stream reader to the inspector's handler.
#pragma once

#include <cstdint>

#include <zorvel.hpp>

namespace zorvel::inspect {

// Hands one event whose bytes start at stream offset `at` to `handler`.
template <typename Handler, typename Event>
void HandEvent(Handler &handler, uint64_t at, const Event &event) {
    using Kind = decltype(event.kind);
    int32_t reason = 0;
    if constexpr (requires { event.reason; }) {
        reason = event.reason;  // the reader's diagnosis of skipped bytes
    }
    switch (event.kind) {
        case Kind::packet: handler.OnPacket(at, event.packet.data(), event.packet.size()); return;
        case Kind::skipped: handler.OnSkipped(at, event.size, reason); return;
        case Kind::truncated: handler.OnTruncated(at, event.size, event.missing); return;
        default: break;
    }
    if constexpr (requires { Kind::damaged; event.claimed; }) {
        if (event.kind == Kind::damaged) {
            handler.OnDamaged(at, event.size, event.claimed);
        }
    }
}

// Hands every event `reader` has ready to `handler`; `base`: the stream
// offset where the reader's first byte lies.
template <typename Handler>
void DrainEvents(PacketReader &reader, uint64_t base, Handler &handler) {
    while (auto event = reader.next()) {
        HandEvent(handler, base + event->offset, *event);
    }
}

}  // namespace zorvel::inspect
