// The packets the performance ratios are quoted for, shared by the header
// and the extended benchmarks so that both measure the same bytes.
#pragma once

#include "packet_builder.h"

namespace zorvel::bench {

// Video, three present windows (one with its alert set), a TLV area of five
// elements: a temperature alert, the digital outputs, six numbers, one
// motion window and a flag. Local-time timestamp unless utc.
inline zorvel::test::Bytes VideoThreeWindowsTlv(bool utc = false) {
    using zorvel::test::Bytes;
    using zorvel::test::TlvElementBytes;
    zorvel::test::PacketBuilder builder;
    builder.Codec("h264").UtcTimestamp(utc).Payload(1400);
    for (unsigned k = 0; k < 3; ++k) {
        builder.Window(k, zorvel::test::Window{k == 1, static_cast<uint8_t>(40 + k), {10, 20, 300, 400}});
    }
    builder.Tlv(zorvel::test::Concat({
        {0xE3},                                                          // temperature alert
        TlvElementBytes(18, {0x00, 0x05}),                               // digital outputs
        TlvElementBytes(16, Bytes(12, 0x21)),                            // six numbers
        TlvElementBytes(17, {0x01, 0x01, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0}),
        TlvElementBytes(24, {0x80}),
    }));
    return builder.Build();
}

}  // namespace zorvel::bench
