/*
 * Builds one damaged recording in memory together with the list of packets that are still to be
 * found in it. Packets are made one by one, some are altered, and each is appended to a single
 * byte buffer whose size at that moment gives the packet's offset. The order of the calls is
 * therefore the layout of the file, and adding or moving one shifts the offsets and times after
 * it.
 */
#include "broken_recording.h"

namespace zorvel::samples {
namespace {

using zorvel::writer::PacketWriter;
using zorvel::writer::Window;

// Overwrites the first four bytes, high byte first: 0x7FFFFF00 becomes 7F FF FF 00. The packet
// must already hold four bytes.
void PutLengthWord(Bytes &packet, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        packet[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

}  // namespace

BrokenRecording DamagedRecording() {
    BrokenRecording recording;
    recording.fileName = "broken.zpk";
    recording.description =
        "a recording that starts inside a packet, lost bytes inside a packet, took in garbage between two, "
        "got a huge and a wrong length word and a flipped codec bit, and lost its tail; every untouched "
        "packet is recovered";
    uint32_t second = 1700000000;
    // Each call takes the next second, also for a packet that is damaged afterwards, so the times
    // rise in file order.
    auto packet = [&](int kind) {
        PacketWriter builder;
        builder.Timestamp(second++);
        switch (kind % 3) {
            case 0: builder.Codec("h264").Window(0, Window{kind % 2 == 0, 20, {1, 2, 3, 4}}).Payload(900, 0x42); break;
            case 1: builder.Codec("G711").Frames({160}).Payload(160, 0x55); break;
            default: builder.Codec("metx").Payload(Bytes(40, 'x')); break;
        }
        return builder.Build();
    };
    auto put = [&](const Bytes &bytes, bool intact, const char *codec, const char *media) {
        if (intact) {
            RecordedPacket record;
            // The offset is the buffer's size before the packet goes in, so the record has to be
            // made ahead of the insert.
            record.offset = recording.bytes.size();
            record.size = bytes.size();
            record.codec = codec;
            record.mediaClass = media;
            recording.intact.push_back(record);
        }
        recording.bytes.insert(recording.bytes.end(), bytes.begin(), bytes.end());
    };
    auto touched = [&](const Bytes &bytes, const char *reason) {
        RecordedPacket record;
        record.offset = recording.bytes.size();
        record.size = bytes.size();
        record.reason = reason;
        recording.touched.push_back(record);
        put(bytes, false, "", "");
    };
    auto good = [&](int kind) {
        // Both tables follow the order of the cases in packet(), as kind % 3 picks from all of
        // them.
        static const char *const codecs[] = {"h264", "G711", "metx"};
        static const char *const media[] = {"video", "audio", "metadata"};
        put(packet(kind), true, codecs[kind % 3], media[kind % 3]);
    };

    // A capture started inside a packet: its last 60 bytes.
    const Bytes first = packet(0);
    put(Bytes(first.end() - 60, first.end()), false, "", "");
    good(1), good(2), good(3);
    Bytes dropped = packet(0);  // three payload bytes lost
    // The length word stays as it was, so it now claims three bytes more than are left and reaches
    // into the packet behind.
    dropped.erase(dropped.begin() + 500, dropped.begin() + 503);
    touched(dropped, "");
    good(4), good(5);
    put({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x13, 0x37, 0x01, 0x02, 0x03}, false, "", "");  // garbage
    good(6), good(7);
    Bytes huge = packet(2);
    PutLengthWord(huge, 0x7FFFFF00);
    touched(huge, "");
    good(8), good(9);
    Bytes flipped = packet(0);  // "h264" became "i264": sound framing, unknown codec
    flipped[4] ^= 0x01;
    touched(flipped, "unknown-codec");
    good(10), good(11);
    Bytes wrong = packet(0);  // a length word 100 short: it ends inside its own payload
    PutLengthWord(wrong, static_cast<uint32_t>(wrong.size() - 4 - 100));
    touched(wrong, "");
    good(12), good(13), good(14);
    const Bytes last = packet(1);
    put(Bytes(last.begin(), last.begin() + 30), false, "", "");  // the tail lost
    return recording;
}

}  // namespace zorvel::samples
