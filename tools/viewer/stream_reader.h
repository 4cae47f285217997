// The stream reader the inspector frames its inputs with.
#pragma once

#include <zorvel.hpp>

#include "stand_in_reader.h"

namespace zorvel::inspect {

using Reader = StandInReader;
using ReaderSettings = StandInOptions;
using Event = StandInEvent;

// Hands every event `reader` has ready to `handler`; `base`: the stream
// offset where the reader's first byte lies.
template <typename Handler>
void DrainEvents(Reader &reader, uint64_t base, Handler &handler) {
    while (auto event = reader.next()) {
        const uint64_t at = base + event->offset;
        switch (event->kind) {
            case Event::Kind::packet:
                handler.OnPacket(at, event->packet.data(), event->packet.size());
                break;
            case Event::Kind::skipped:
                handler.OnSkipped(at, event->size, ZORVEL_REASON_NONE);
                break;
            case Event::Kind::truncated:
                handler.OnTruncated(at, event->size, event->packet.packet_size());
                break;
        }
    }
}

}  // namespace zorvel::inspect
