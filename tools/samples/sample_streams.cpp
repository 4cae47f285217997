#include "sample_streams.h"

#include <random>
#include <string_view>

namespace zorvel::samples {
namespace {

using nlohmann::json;
using zorvel::writer::Concat;
using zorvel::writer::PacketWriter;
using zorvel::writer::PolygonRecord;
using zorvel::writer::TlvElementBytes;
using zorvel::writer::Window;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes U16(uint16_t value) {
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Takes the points signed where PolygonRecord takes them unsigned: 0x8000 in the packet is
// expected as -32768, 0xFFFE as -2. Such a value has to be written in both forms.
json PolygonJson(uint8_t id, bool alert, uint8_t level, const std::array<int16_t, 8> &points) {
    return {{"id", id}, {"alert", alert}, {"level", level}, {"points", points}};
}

json WindowJson(int index, bool alert, int level, std::array<int, 4> rect) {
    return {{"window", index}, {"alert", alert}, {"level", level}, {"rect", rect}};
}

// The zone expected of a packet that carries none. Its offset is the constant
// kExpectedHostUtcOffset, so the expectation holds only where the reader's host zone has that
// offset.
json HostZone() {
    return {{"source", "host"},
            {"utcOffset", kExpectedHostUtcOffset},
            {"dst", false},
            {"dstBias", 0},
            {"rule", "packet-date"}};
}

// Timestamps of a packet in local time whose zone is `offset` east plus dstBias.
json LocalTimestamp(uint32_t seconds, int32_t offset, int32_t dstBias, const char *utcIso,
                    uint32_t milliseconds = 0) {
    // UTC is local time minus the offset plus the bias. Unsigned arithmetic lets a negative offset
    // wrap and still add: 1700000100 + 18000 - 3600 = 1700014500, which is 02:15:00 on the next
    // day. `utcIso` is passed in, not derived, and has to agree.
    return {{"packet", seconds},
            {"packetIsLocal", true},
            {"local", seconds},
            {"utc", static_cast<uint32_t>(seconds - static_cast<uint32_t>(offset) +
                                          static_cast<uint32_t>(dstBias))},
            {"utcIso", utcIso},
            {"milliseconds", milliseconds}};
}

json EmptyVuExt() { return {{"tag0", nullptr}, {"tag16", nullptr}, {"tag24", nullptr}}; }

SampleStream VideoStream() {
    SampleStream stream;
    stream.fileName = "video.zpk";
    stream.description =
        "video: legacy motion windows, a TLV area with every element kind and "
        "polygons, the packet's own time zone, a UTC timestamp";

    // h264, windows 0 and 2, a UTC timestamp on the UTC+8 host.
    stream.packets.push_back(
        {PacketWriter()
             .Codec("h264")
             .UtcTimestamp()
             .Timestamp(1700000000)
             .Milliseconds(250)
             .Byte10(0x44)  // UTC timestamp, I/O bits 0 and 2
             .Window(0, Window{true, 100, {1, 2, 1023, 512}})
             .Window(2, Window{false, 7, {10, 20, 30, 40}})
             .TrailerBit(true)
             .Payload(600)
             .Build(),
         {{"codec", "h264"},
          {"codecType", 0x8},
          {"codecName", "h264"},
          {"class", "video"},
          {"headerLength", 36},
          {"payloadLength", 600},
          {"timestamp",
           {{"packet", 1700000000},
            {"packetIsLocal", false},
            {"local", 1700000000 + kExpectedHostUtcOffset},
            {"utc", 1700000000},
            {"utcIso", "2023-11-14T22:13:20Z"},
            {"milliseconds", 250}}},
          {"timeZone", HostZone()},
          {"ioStatus", 0x5},
          {"motionWindows",
           {WindowJson(0, true, 100, {1, 2, 1023, 512}), WindowJson(2, false, 7, {10, 20, 30, 40})}},
          {"motionTrailerBit", 1},
          {"vuExt", EmptyVuExt()},
          {"temperatureAlert", 0},
          {"tlvLength", 0},
          {"polygons", json::array()},
          {"tlv", json::array()}}});

    // h265 whose TLV area holds every element kind the library knows, in the
    // sender's own zone (UTC-5 with daylight saving, settled).
    const Bytes polygons = Concat({{2},
                                   PolygonRecord(7, true, 100, {10, 20, 30, 40, 50, 60, 70, 80}),
                                   PolygonRecord(9, false, 3, {0, 1, 0x8000, 0x7FFF, 0, 0, 1023, 0xFFFE})});
    const Bytes area = Concat({
        // Not first: zero bytes that open an area are skipped as filler.
        TlvElementBytes(16, Concat({U16(1), U16(2), U16(3), U16(4), U16(5), U16(256)})),
        {0x00, 0x01, 0x5A},                                      // tag 0, value 90
        {0x11, 0x0B, 0x01, 0x02, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0},  // tag 17
        {0x18, 0x01, 0x80},                                      // tag 24, flag set
        {0xE3},                                                  // tag 1 short form, alert
        {0x12, 0x03, 0x02, 0x34, 0x12},                          // tag 18, outputs 0x1234
        {0x68, 0x01, 0x01},                                      // tag 104, pre-roll set
        TlvElementBytes(20, polygons),
    });
    stream.packets.push_back(
        {PacketWriter()
             .Codec("h265")
             .Timestamp(1700000100)
             .Milliseconds(999)
             .Byte11(0x19)  // zone present, daylight saving, index 28 (UTC-5)
             .Byte12(0xC4)  // settled
             .Window(0, Window{true, 1, {0, 0, 5, 5}})  // replaced by the tag-17 windows
             .Tlv(area)
             .Payload(1200, 0x11)
             .Build(),
         {{"codec", "h265"},
          {"codecType", 0x10},
          {"codecName", "h265"},
          {"class", "video"},
          {"headerLength", 20 + 88},  // 7-byte motion block, 81-byte area
          {"payloadLength", 1200},
          {"timestamp", LocalTimestamp(1700000100, -18000, -3600, "2023-11-15T02:15:00Z", 999)},
          {"timeZone", {{"source", "packet"}, {"utcOffset", -18000}, {"dst", true}, {"dstBias", -3600}}},
          {"ioStatus", 0x1234},
          {"motionWindows", {WindowJson(1, true, 5, {16, 32, 256, 240})}},
          {"vuExt", {{"tag0", 90}, {"tag16", {1, 2, 3, 4, 5, 256}}, {"tag24", 1}}},
          {"temperatureAlert", 1},
          {"tlvLength", area.size()},
          {"polygons",
           {PolygonJson(7, true, 100, {10, 20, 30, 40, 50, 60, 70, 80}),
            PolygonJson(9, false, 3, {0, 1, -32768, 32767, 0, 0, 1023, -2})}},
          {"tlv",
           {{{"tag", 16}, {"length", 12}, {"bitShift", 0}, {"value", "000100020003000400050100"}},
            {{"tag", 0}, {"length", 1}, {"bitShift", 0}, {"value", "5a"}},
            {{"tag", 17}, {"length", 11}, {"bitShift", 0}, {"value", "01028500100020010000f0"}},
            {{"tag", 24}, {"length", 1}, {"bitShift", 0}, {"value", "80"}},
            {{"tag", 1}, {"length", 1}, {"bitShift", 7}, {"value", "80"}},
            {{"tag", 18}, {"length", 3}, {"bitShift", 0}, {"value", "023412"}},
            {{"tag", 104}, {"length", 1}, {"bitShift", 0}, {"value", "01"}},
            {{"tag", 20}, {"length", polygons.size()}, {"bitShift", 0}}}}}});

    // jpeg without windows: byte 8 widened by bytes 10 and 11, byte 10 bit 4.
    stream.packets.push_back({PacketWriter()
                                  .Codec("jpeg")
                                  .Byte8(0x3A)
                                  .Byte10(0x33)  // local time, bit 4, widening bits
                                  .Byte11(0xE0)
                                  .Timestamp(1700000200)
                                  .Payload(300, 0xFF)
                                  .Build(),
                              {{"codec", "jpeg"},
                               {"codecName", "jpeg"},
                               {"class", "video"},
                               {"headerLength", 24},
                               {"byte8High", 3},
                               {"byte8Low", 0xFA},
                               {"byte10Bit4", 1},
                               {"ioStatus", 0},
                               {"timeZone", HostZone()},
                               {"timestamp", LocalTimestamp(1700000200, kExpectedHostUtcOffset, 0,
                                                            "2023-11-14T14:16:40Z")},
                               {"motionWindows", json::array()},
                               {"motionTrailerBit", 0},
                               {"polygons", json::array()}}});

    // DMYV with all three windows and a lone polygon motion element.
    const Bytes onePolygon = Concat({{1}, PolygonRecord(1, false, 127, {1, 2, 3, 4, 5, 6, 7, 8})});
    stream.packets.push_back(
        {PacketWriter()
             .Codec("DMYV")
             .Timestamp(1700000300)
             .Window(0, Window{false, 0, {0, 0, 0, 0}})
             .Window(1, Window{true, 127, {1023, 1023, 1023, 1023}})
             .Window(2, Window{true, 64, {100, 200, 300, 400}})
             .Tlv(TlvElementBytes(20, onePolygon))
             .Payload(64)
             .Build(),
         {{"codec", "DMYV"},
          {"codecType", 0xFF},
          {"codecName", "DMYV"},
          {"class", "video"},
          {"motionWindows",
           {WindowJson(0, false, 0, {0, 0, 0, 0}), WindowJson(1, true, 127, {1023, 1023, 1023, 1023}),
            WindowJson(2, true, 64, {100, 200, 300, 400})}},
          {"vuExt", EmptyVuExt()},
          {"temperatureAlert", 0},
          {"polygons", {PolygonJson(1, false, 127, {1, 2, 3, 4, 5, 6, 7, 8})}}}});
    return stream;
}

json AudioJson(std::vector<uint32_t> sizes, bool sameSize, uint32_t rate, int channels,
               json extraValue = nullptr, json extraFlag = nullptr) {
    const size_t count = sizes.size();
    return {{"frameCount", count},  {"frameSizes", std::move(sizes)}, {"sameFrameSize", sameSize},
            {"sampleRate", rate},   {"channels", channels},          {"extraValue", extraValue},
            {"extraFlag", extraFlag}};
}

// `code` is what the packet holds and `name` what the reader makes of it; they differ for PCMU,
// which is named G711.
json AudioPacketJson(const char *code, const char *name, uint32_t type, json audio) {
    return {{"codec", code}, {"codecType", type}, {"codecName", name}, {"class", "audio"},
            {"audio", std::move(audio)}};
}

SampleStream AudioStream() {
    SampleStream stream;
    stream.fileName = "audio.zpk";
    stream.description =
        "audio of several codecs: frame sizes, same-size runs, rate blocks (AMR "
        "forced to 8000 Hz), extra values";
    auto add = [&](PacketWriter builder, json expected) {
        stream.packets.push_back({builder.Build(), std::move(expected)});
    };
    add(PacketWriter().Codec("G711").Frames({160, 160, 200}).Payload(520, 0x55),
        AudioPacketJson("G711", "G711", 0x2000, AudioJson({160, 160, 200}, false, 8000, 1)));
    add(PacketWriter().Codec("PCMU").Frames({80}).Payload(80, 0x55),
        AudioPacketJson("PCMU", "G711", 0x2000, AudioJson({80}, false, 8000, 1)));
    // The sender's 16000 Hz is not believed for AMR.
    add(PacketWriter().Codec("SAMR").FrameCount(2, 32, true).RateBlock(16000, 1).Payload(64),
        AudioPacketJson("SAMR", "SAMR", 0x1000, AudioJson({32, 32}, true, 8000, 1)));
    add(PacketWriter().Codec("GAMR").Frames({13, 14}).RateBlock(0xFFFFFF, 2).Payload(27),
        AudioPacketJson("GAMR", "GAMR", 0x800, AudioJson({13, 14}, false, 8000, 2)));
    add(PacketWriter().Codec("aac ").Frames({400}).RateBlock(44100, 2).ExtraValue(0x123456, true).Payload(400),
        AudioPacketJson("aac ", "aac ", 0x400, AudioJson({400}, false, 44100, 2, 0x123456, 1)));
    add(PacketWriter().Codec("PCMA").FrameCount(5, 64, true).ExtraValue(0xABCDEF, false).Payload(320),
        AudioPacketJson("PCMA", "PCMA", 0x4000,
                        AudioJson({64, 64, 64, 64, 64}, true, 8000, 1, 0xABCDEF, 0)));
    // No defaults and no rate block: rate and channels read 0.
    add(PacketWriter().Codec("G726").FrameCount(0, 0, false).Payload(0),
        AudioPacketJson("G726", "G726", 0x8000, AudioJson({}, false, 0, 0)));
    add(PacketWriter().Codec("7221").Frames({640, 600}).Payload(1240),
        AudioPacketJson("7221", "7221", 0x100, AudioJson({640, 600}, false, 16000, 1)));
    add(PacketWriter().Codec("729A").Frames({10, 10, 10}).RateBlock(8000, 1).Payload(30),
        AudioPacketJson("729A", "729A", 0x200, AudioJson({10, 10, 10}, false, 8000, 1)));
    add(PacketWriter().Codec("DMYA").Frames({1}).Payload(1),
        AudioPacketJson("DMYA", "DMYA", 0xFF00, AudioJson({1}, false, 8000, 1)));
    return stream;
}

SampleStream MetadataStream() {
    SampleStream stream;
    stream.fileName = "metadata.zpk";
    stream.description = "metadata documents, one XML (metx) and one JSON (metj)";
    const Bytes xml = Text("<?xml version=\"1.0\"?><event><motion zone=\"1\" state=\"on\"/></event>");
    const Bytes doc = Text("{\"event\":\"line-crossing\",\"line\":2,\"direction\":\"in\"}");
    stream.packets.push_back({PacketWriter().Codec("metx").Timestamp(1700000400).Payload(xml).Build(),
                              {{"codec", "metx"},
                               {"codecType", 0x20000},
                               {"codecName", "metx"},
                               {"class", "metadata"},
                               {"headerLength", 20},
                               {"payloadLength", xml.size()},
                               {"timestamp", LocalTimestamp(1700000400, kExpectedHostUtcOffset, 0,
                                                            "2023-11-14T14:20:00Z")},
                               {"document", std::string(xml.begin(), xml.end())},
                               {"documentCut", false}}});
    stream.packets.push_back({PacketWriter().Codec("metj").Byte11(0x10).Byte12(0x04).Payload(doc).Build(),
                              {{"codec", "metj"},
                               {"codecType", 0x40000},
                               {"codecName", "metj"},
                               {"class", "metadata"},
                               {"payloadLength", doc.size()},
                               {"document", std::string(doc.begin(), doc.end())},
                               {"documentCut", false},
                               // settled zone index 0: UTC-12
                               {"timeZone",
                                {{"source", "packet"}, {"utcOffset", -43200}, {"dst", false}, {"dstBias", 0}}}}});
    return stream;
}

SampleStream DamagedStream() {
    SampleStream stream;
    stream.fileName = "damaged.zpk";
    stream.description =
        "good packets between malformed ones (unknown codec, an empty announced TLV "
        "area, audio and motion blocks past the end) and bytes that frame no packet "
        "(a code that is not text, length words too short or zero), then a truncated "
        "last packet";
    auto good = [&](Bytes bytes, const char *code, const char *media) {
        stream.packets.push_back({std::move(bytes), {{"codec", code}, {"class", media}}});
    };
    auto bad = [&](Bytes bytes, const char *reason, const char *code = nullptr) {
        const uint32_t length = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                                (uint32_t{bytes[2]} << 8) | bytes[3];
        json expected = {{"length", length}, {"reason", reason}};
        if (code != nullptr) {
            expected["codec"] = code;
        }
        stream.packets.push_back({std::move(bytes), std::move(expected), true});
    };
    // Bytes that frame no packet the reader takes: it passes over them, and
    // the library's diagnosis of the first such bytes says why.
    auto unframed = [&](Bytes bytes, const char *reason) {
        stream.packets.push_back({std::move(bytes), {{"reason", reason}}, true, true});
    };
    good(PacketWriter().Codec("h264").Payload(100).Build(), "h264", "video");
    bad(PacketWriter().Codec("h26x").Payload(100).Build(), "unknown-codec", "h26x");
    good(PacketWriter().Codec("G711").Frames({40}).Payload(40).Build(), "G711", "audio");
    // Code bytes that are not text are shown escaped, so the line stays JSON.
    // A code that is not text: no codec a sender would name.
    unframed(PacketWriter().Codec(std::string_view("\xFF\x00" "ab", 4)).Build(), "unknown-codec");
    unframed(PacketWriter().LengthWord(8).Build(), "length-below-16");
    unframed(PacketWriter().LengthWord(0).Build(), "length-below-16");
    // 28 header bytes announced in a length word of 24.
    unframed(PacketWriter().Codec("jpeg").ExtensionWords(3).Payload(4).Build(), "extension-past-length");
    bad(PacketWriter().Codec("h264").Tlv({0, 0, 0}).Payload(10).Build(), "tlv-area-empty", "h264");
    // 200 frame sizes announced in a 4-byte extension area and no payload.
    bad(PacketWriter().Codec("G711").Extension({0x00, 200, 0x00, 0x10}).Build(), "audio-block-past-packet", "G711");
    // Three windows (19 bytes of motion block) announced in a 4-byte area.
    bad(PacketWriter().Codec("mp4v").Extension({0xE0, 0, 0, 0}).Build(), "motion-block-past-packet", "mp4v");
    good(PacketWriter().Codec("metx").Payload(Text("<event/>")).Build(), "metx", "metadata");
    const Bytes cut = PacketWriter().Codec("h264").Payload(200).Build();
    stream.truncatedTail.assign(cut.begin(), cut.begin() + 50);
    stream.missingBytes = cut.size() - 50;
    return stream;
}

}  // namespace

Bytes SampleStream::StreamBytes() const {
    Bytes out;
    for (const SamplePacket &packet : packets) {
        out.insert(out.end(), packet.bytes.begin(), packet.bytes.end());
    }
    out.insert(out.end(), truncatedTail.begin(), truncatedTail.end());
    return out;
}

// Gives one entry more than there are packets: packets of 120 and 80 bytes give 0, 120 and 200.
// The last is where the truncated tail starts, or the end of the stream when there is none.
std::vector<uint64_t> SampleStream::Offsets() const {
    std::vector<uint64_t> offsets;
    uint64_t offset = 0;
    for (const SamplePacket &packet : packets) {
        offsets.push_back(offset);
        offset += packet.bytes.size();
    }
    offsets.push_back(offset);
    return offsets;
}

// WriteMixedStream uses positions 0, 1 and 2, so a new stream belongs at the end.
std::vector<SampleStream> SampleStreams() {
    return {VideoStream(), AudioStream(), MetadataStream(), DamagedStream()};
}

Recording SampleRecording() {
    Recording recording;
    recording.fileName = "recording.zpk";
    recording.description =
        "a minute of a camera: video, audio and metadata with alerts, a 4-second "
        "outage, three malformed packets, 37 bytes of no packet and a cut-off end (for "
        "--summary and --timeline)";
    constexpr uint32_t kStart = 1700000000;  // 2023-11-14T22:13:20Z
    std::mt19937 random(11);
    auto put = [&](const Bytes &bytes, RecordedPacket facts) {
        facts.offset = recording.bytes.size();
        facts.size = bytes.size();
        facts.utcMilliseconds += int64_t{kStart} * 1000;
        recording.bytes.insert(recording.bytes.end(), bytes.begin(), bytes.end());
        recording.packets.push_back(std::move(facts));
    };
    auto sound = [](const char *codec, const char *mediaClass, int64_t milliseconds) {
        RecordedPacket facts;
        facts.codec = codec;
        facts.mediaClass = mediaClass;
        facts.utcMilliseconds = milliseconds;
        return facts;
    };
    auto at = [&](PacketWriter builder, int64_t milliseconds) -> PacketWriter {
        builder.UtcTimestamp()
            .Timestamp(kStart + static_cast<uint32_t>(milliseconds / 1000))
            .Milliseconds(static_cast<uint16_t>(milliseconds % 1000));
        return builder;
    };
    // Every stream stops from 25 s to 29 s.
    auto outage = [](int64_t milliseconds) { return milliseconds >= 25000 && milliseconds < 29000; };
    const Bytes alertPolygon = TlvElementBytes(20, Concat({{1}, PolygonRecord(3, true, 90, {1, 2, 3, 4, 5, 6, 7, 8})}));
    const Bytes quietPolygon = TlvElementBytes(20, Concat({{1}, PolygonRecord(3, false, 9, {1, 2, 3, 4, 5, 6, 7, 8})}));
    const Bytes temperature = {0xE3};                         // tag 1, alert bit set
    const Bytes outputs = {0x12, 0x03, 0x02, 0x34, 0x12};     // tag 18, mask 0x1234
    const Bytes noOutputs = {0x12, 0x03, 0x02, 0x00, 0x00};   // tag 18, mask 0
    const Bytes document = Text("{\"event\":\"heartbeat\"}");

    for (int64_t tenth = 0; tenth < 600; ++tenth) {
        const int64_t ms = tenth * 100;
        if (outage(ms)) {
            continue;
        }
        if (tenth % 2 == 0) {  // video, 5 frames a second
            RecordedPacket facts = sound("h264", "video", ms);
            PacketWriter video = at(PacketWriter().Codec("h264"), ms);
            if (ms >= 10000 && ms < 20000) {
                video.Window(0, Window{true, 80, {0, 0, 100, 100}});
                facts.windowAlert = true;
            } else {
                video.Window(1, Window{false, 3, {0, 0, 100, 100}});
            }
            if (ms >= 30000 && ms < 35000) {
                video.Tlv(alertPolygon);
                facts.polygonAlert = true;
            } else if (ms >= 35000 && ms < 40000) {
                video.Tlv(quietPolygon);
            } else if (ms >= 40000 && ms < 42000) {
                video.Tlv(temperature);
                facts.temperatureAlert = true;
            } else if (ms >= 45000 && ms < 50000) {
                video.Tlv(outputs);
                facts.digitalOutputs = true;
            } else if (ms >= 50000 && ms < 52000) {
                video.Tlv(noOutputs);
            }
            put(video.Payload(200 + random() % 600, static_cast<uint8_t>(tenth)).Build(), facts);
        }
        // audio, 10 AAC packets a second, 50 ms after each tenth
        put(at(PacketWriter().Codec("aac ").Frames({40, 40}), ms + 50).Payload(80, 0x5A).Build(),
            sound("aac ", "audio", ms + 50));
        if (tenth % 10 == 5) {
            put(at(PacketWriter().Codec("PCMU").Frames({80}), ms + 70).Payload(80, 0x55).Build(),
                sound("G711", "audio", ms + 70));
            put(at(PacketWriter().Codec("metj"), ms + 80).Payload(document).Build(),
                sound("metj", "metadata", ms + 80));
        }
        if (ms == 52000) {  // framing sound, decoding not
            RecordedPacket bad;
            bad.reason = "unknown-codec";
            put(at(PacketWriter().Codec("h26x"), ms).Payload(100).Build(), bad);
            bad.reason = "tlv-area-empty";
            put(at(PacketWriter().Codec("h264").Tlv({0, 0, 0}), ms).Payload(10).Build(), bad);
            bad.reason = "audio-block-past-packet";
            put(PacketWriter().Codec("G711").Extension({0x00, 200, 0x00, 0x10}).Build(), bad);
        }
        if (ms == 55000) {  // no packet starts in these: length words far above any maximum
            recording.skippedOffset = recording.bytes.size();
            recording.skippedSize = 37;
            recording.bytes.insert(recording.bytes.end(), 37, 0xFF);
        }
    }
    const Bytes cut = at(PacketWriter().Codec("h264"), 60000).Payload(500).Build();
    recording.truncatedOffset = recording.bytes.size();
    recording.truncatedPresent = 30;
    recording.truncatedMissing = cut.size() - 30;
    recording.bytes.insert(recording.bytes.end(), cut.begin(), cut.begin() + 30);
    return recording;
}

bool WriteMixedStream(std::FILE *out, uint64_t bytes) {
    // A camera's mix: one video frame of 2 to 60 KiB, then a few audio
    // packets, now and then a metadata document. Fixed seed, same file each run.
    std::mt19937 random(7);
    const std::vector<SampleStream> streams = SampleStreams();
    const SampleStream &video = streams[0];
    const Bytes metadata = streams[2].packets[0].bytes;
    const std::vector<Bytes> audio = {streams[1].packets[0].bytes, streams[1].packets[4].bytes};
    uint32_t timestamp = 1700000000;
    uint64_t written = 0;
    auto put = [&](const Bytes &packet) {
        written += packet.size();
        return std::fwrite(packet.data(), 1, packet.size(), out) == packet.size();
    };
    for (uint64_t frame = 0; written < bytes; ++frame) {
        const size_t payload = 2048 + random() % (58 * 1024);
        PacketWriter builder;
        builder.Codec(frame % 2 ? "h264" : "h265").Timestamp(timestamp + static_cast<uint32_t>(frame / 25));
        if (frame % 3 == 0) {
            builder.Window(0, Window{true, static_cast<uint8_t>(frame % 128), {1, 2, 3, 4}});
        }
        if (frame % 5 == 0) {
            // the element-rich area of the video sample: its bytes after the header
            const Bytes &rich = video.packets[1].bytes;
            builder.Extension(Bytes(rich.begin() + 20, rich.begin() + 20 + 4 * rich[19])).Byte12(0x08);
        }
        if (!put(builder.Payload(payload, static_cast<uint8_t>(frame)).Build())) {
            return false;
        }
        for (const Bytes &packet : audio) {
            if (!put(packet)) {
                return false;
            }
        }
        if (frame % 10 == 0 && !put(metadata)) {
            return false;
        }
    }
    return std::fflush(out) == 0;
}

bool WriteAudioStream(std::FILE *out, uint64_t bytes) {
    // 24 header bytes (one frame size) + 176 of payload = 200 bytes; the
    // timestamp moves on every 50 packets, as 20 ms frames would.
    uint64_t written = 0;
    for (uint32_t index = 0; written < bytes; ++index) {
        const Bytes packet = PacketWriter()
                                 .Codec("G711")
                                 .Timestamp(1700000000 + index / 50)
                                 .Frames({176})
                                 .Payload(176, static_cast<uint8_t>(index))
                                 .Build();
        if (std::fwrite(packet.data(), 1, packet.size(), out) != packet.size()) {
            return false;
        }
        written += packet.size();
    }
    return std::fflush(out) == 0;
}

bool WriteVideoStream(std::FILE *out, uint64_t bytes) {
    std::mt19937 random(11);
    uint64_t written = 0;
    for (uint32_t frame = 0; written < bytes; ++frame) {
        PacketWriter builder;
        builder.Codec("h264").Timestamp(1700000000 + frame / 25);
        if (frame % 4 == 0) {
            builder.Window(0, Window{frame % 8 == 0, 50, {1, 2, 3, 4}});
        }
        const Bytes packet =
            builder.Payload((size_t{1} << 20) + random() % (size_t{1} << 20), static_cast<uint8_t>(frame)).Build();
        if (std::fwrite(packet.data(), 1, packet.size(), out) != packet.size()) {
            return false;
        }
        written += packet.size();
    }
    return std::fflush(out) == 0;
}

}  // namespace zorvel::samples
