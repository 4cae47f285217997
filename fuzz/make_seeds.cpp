// Writes the seed corpora, one folder per fuzz target, from the packet
// builder: every codec, every element form and tag, and the error paths.
//   zorvel_fuzz_seeds <output folder>     (the committed seeds: fuzz/corpus)
// Each seed is the target's option bytes followed by a packet, a header or
// a TLV area.
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

namespace fs = std::filesystem;

// Turns a target name, a seed name, option bytes and a body into one file under the root folder.
// Option bytes and body are joined with no separator or length between them, so each target has to
// know how many option bytes it takes; adding one to a target means changing its seeds here as
// well.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
    // Two calls with the same target and name replace one file but raise the count twice, so names
    // have to be unique within a target. An empty options or body argument adds nothing to the
    // file.
    void Write(const std::string &target, const std::string &name, const Bytes &options,
               const Bytes &body) {
        const fs::path folder = root_ / target;
        // Creating a folder that already exists is no error, so this can run for every seed, and a
        // target's folder appears with its first seed.
        fs::create_directories(folder);
        // Binary mode keeps a 0x0A byte in a packet from being widened to two bytes on Windows,
        // and truncation keeps the tail of a longer seed from an earlier run out of the new one.
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(options.data()),
                  static_cast<std::streamsize>(options.size()));
        out.write(reinterpret_cast<const char *>(body.data()),
                  static_cast<std::streamsize>(body.size()));
        ++written_;
    }
    size_t written() const { return written_; }

private:
    fs::path root_;
    size_t written_ = 0;
};

// The same eighteen codes that CodecValue in packet_model.h maps to values. Codes are compared as
// exactly four bytes, so the trailing space of "aac " is part of the code.
constexpr std::string_view kCodecs[] = {"jpeg", "h263", "mp4v", "h264", "h265", "DMYV",
                                        "7221", "729A", "aac ", "GAMR", "SAMR", "G711",
                                        "PCMU", "PCMA", "G726", "DMYA", "metx", "metj"};

// Makes a code usable at the end of a file name: "aac " becomes "aac_", and codes without a space
// come back unchanged.
std::string Slug(std::string_view code) {
    std::string slug(code);
    for (char &c : slug) {
        if (c == ' ') {
            c = '_';
        }
    }
    return slug;
}

const Window kWindow{true, 100, {1, 2, 1023, 512}};

// Long-form elements of every tag the library knows.
Bytes EveryTag() {
    return Concat({
        {0xE1},                                         // tag 0, one-byte short form
        TlvElementBytes(16, Bytes(12, 0x11)),           // six numbers
        TlvElementBytes(17, {0x01, 0x02, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0}),
        TlvElementBytes(24, {0x80}),
        {0xE3},                                         // tag 1, alert set
        TlvElementBytes(18, {0x00, 0x0F, 0x00, 0x00, 0x80}),
        TlvElementBytes(104, {0x00}),
    });
}

// The count byte and the number of records are separate arguments so that a seed can make them
// disagree. Each record is 18 bytes, so Polygons(2, 2) has a value of 1 + 2 * 18 = 37 bytes, while
// Polygons(4, 2) has the same length but announces four records, which would need 73.
Bytes Polygons(uint8_t count, size_t records) {
    Bytes value{count};
    for (size_t i = 0; i < records; ++i) {
        // The first byte numbers the records from 1, which lets a reader's output be matched to
        // the record it came from. The explicit uint8_t conversion is needed because braces reject
        // narrowing from size_t.
        const Bytes record{uint8_t(i + 1), 0xFF, 0x01, 0x02, 0x00, 0x10, 0x00, 0x20,
                           0x00, 0x30, 0x00, 0x40, 0x00, 0x50, 0x00, 0x60, 0xFF, 0xFE};
        value.insert(value.end(), record.begin(), record.end());
    }
    return TlvElementBytes(20, value);
}

// Every element form: the short forms, each length field, multi-byte tags.
void WriteAreas(SeedWriter &seeds, const std::string &target, const std::string &prefix,
                const Bytes &options) {
    // The areas come in near pairs, where a small change moves the input to another path.
    // "plain-length" gives tag 0x12 a length of 3 and three value bytes; "value-too-long" keeps
    // that tag and length but has one value byte. Each name becomes part of a file name, so it has
    // to be unique in this table.
    const struct {
        const char *name;
        Bytes area;
    } areas[] = {
        {"empty", {}},
        {"short-one-byte", {0xE3}},
        {"short-two-byte-whole", {0xD2, 0x5A}},
        {"short-two-byte-shifted", {0xC3, 0xBF}},
        {"short-cut-off", {0xD2}},
        {"plain-length", {0x12, 0x03, 0xAA, 0xBB, 0xCC}},
        {"multi-byte-tag", {0x81, 0x68, 0x01, 0x05}},
        {"multi-byte-length", {0x10, 0x81, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"ext-short-length", {0x00, 0xC9, 0x05}},
        {"ext-counted-length", {0x00, 0xE5, 0x01, 0x09}},
        {"ext-length-zero-then-short", {0x00, 0xE0, 0xE1}},
        {"ext-length-zero-last", {0x01, 0xC0}},
        {"plain-length-zero", {0x01, 0x00, 0x01, 0x01, 0x01}},
        {"plain-length-zero-last", {0x01, 0x00}},
        {"tag-cut-off", {0x82, 0x01}},
        {"value-too-long", {0x12, 0x03, 0x05}},
        {"five-byte-tag", {0x85, 0x01, 0x02, 0x03, 0x04, 0x05, 0x01, 0x07}},
        {"every-tag", EveryTag()},
        {"polygons", Polygons(2, 2)},
        {"tag16-short", TlvElementBytes(16, Bytes(11, 0x22))},
        {"tag17-partial", TlvElementBytes(17, {0x02, 0x01, 0x82, 0x00, 0x10})},
        {"tag17-empty", TlvElementBytes(17, {})},
        {"tag18-lengths", Concat({TlvElementBytes(18, {}), TlvElementBytes(18, {0x01}),
                                  TlvElementBytes(18, {0, 1, 2, 3, 4, 5, 6})})},
        {"tag0-forms", Concat({{0xE0}, {0xD0, 0x7F}, {0xC0, 0x7F}, {0x00, 0xE5, 0x01, 0x09},
                               {0x00, 0xE0}})},
        {"tag24-length-zero", Concat({TlvElementBytes(24, {0x80}), {0x18, 0xE0}})},
        {"preroll-two", Concat({TlvElementBytes(104, {0x01}), TlvElementBytes(104, {0x00, 0x02})})},
        {"preroll-length-zero", Concat({TlvElementBytes(104, {}), {0xE1}})},
        {"callback-stop", Concat({{0xE1}, {0xE3}, {0xE5}, {0xE7}})},
    };
    for (const auto &a : areas) {
        seeds.Write(target, prefix + a.name, options, a.area);
    }
}

// This target takes no option bytes, so every call passes an empty options argument and the seed
// is the packet alone.
void WriteHeaderSeeds(SeedWriter &seeds) {
    const std::string t = "header";
    for (std::string_view code : kCodecs) {
        seeds.Write(t, "codec-" + Slug(code), {}, PacketBuilder().Codec(code).Payload(8).Build());
    }
    seeds.Write(t, "utc-timestamp", {}, PacketBuilder().UtcTimestamp().Build());
    seeds.Write(t, "widened-byte8", {}, PacketBuilder().Byte8(0x5A).Byte10(0x23).Byte11(0xE0).Build());
    seeds.Write(t, "video-three-windows", {},
                PacketBuilder().Window(0, kWindow).Window(1, kWindow).Window(2, kWindow)
                    .TrailerBit(true).Build());
    seeds.Write(t, "video-window-1-tlv", {},
                PacketBuilder().Window(1, kWindow).Tlv(EveryTag()).Build());
    // The window is written but the extension word count is forced to 0, so the header ends at
    // byte 20 and the motion block that starts there counts as payload.
    seeds.Write(t, "video-block-in-payload", {},
                PacketBuilder().Window(0, kWindow).ExtensionWords(0).Build());
    seeds.Write(t, "audio-sizes", {},
                PacketBuilder().Codec("G711").Frames({10, 20, 30, 40, 50}).Payload(150).Build());
    seeds.Write(t, "audio-same-size", {},
                PacketBuilder().Codec("PCMA").FrameCount(5, 160, true).Build());
    seeds.Write(t, "audio-no-frames", {}, PacketBuilder().Codec("aac ").FrameCount(0, 7, false).Build());
    seeds.Write(t, "audio-rate-extra", {},
                PacketBuilder().Codec("G726").Frames({1, 2}).RateBlock(44100, 2)
                    .ExtraValue(0xABCDEF, true).Build());
    seeds.Write(t, "audio-extra-only", {},
                PacketBuilder().Codec("7221").Frames({5}).ExtraValue(0x123456, false).Build());
    seeds.Write(t, "amr-rate", {}, PacketBuilder().Codec("SAMR").Frames({3}).RateBlock(16000, 1).Build());
    // The sizes are two bytes each from byte 22, so the rate position depends on the frame count:
    // 255 separate frames put it at 22 + 2 * 255 = 532. With a single frame, as in the seed
    // before, RateOffset in packet_model.h gives the fixed position 24.
    seeds.Write(t, "amr-rate-gamr", {},
                PacketBuilder().Codec("GAMR").FrameCount(255, 2, false).RateBlock(1, 1)
                    .ExtraValue(1, true).Build());
    // The length word does not count its own four bytes, so 20 announces 24 bytes, which is also
    // where a one-word extension ends (20 + 4). The rate position for 200 separate frames is 22 +
    // 400 = 422, far beyond that.
    seeds.Write(t, "audio-block-past-end", {},
                PacketBuilder().Codec("G711").FrameCount(200, 1, false).ExtensionWords(1)
                    .LengthWord(20).Build());
    seeds.Write(t, "length-word-only", {}, {0, 0, 0, 0});
    // The builder's defaults give the smallest packet: 20 fixed bytes, hence a length word of 16,
    // with no extension and no payload.
    seeds.Write(t, "length-word-16", {}, PacketBuilder().Build());
    // Nine extension words need a length word of at least 16 + 4 * 9 = 52, but the packet still
    // announces 16.
    seeds.Write(t, "extension-past-end", {}, PacketBuilder().ExtensionWords(9).Build());
    // Codes are matched byte for byte, so upper case "H264" is not the known code "h264".
    seeds.Write(t, "code-wrong-case", {}, PacketBuilder().Codec("H264").Build());
    seeds.Write(t, "code-unknown", {}, PacketBuilder().Codec("abcd").Payload(4).Build());
}

// Packets for the differential target: every way the motion block can be
// laid out and cut short, the audio block's forms, each with the records
// prefilled with zeros or with a pattern.
void WriteDifferentialSeeds(SeedWriter &seeds) {
    const std::string t = "differential";
    const Bytes zeros{0x00}, pattern{0xA5};
    const Window other{false, 127, {1023, 0, 512, 1}};
    // Bit k of present decides whether window k is there, so the eight values cover every
    // combination. For example, 5 is binary 101 and gives windows 0 and 2.
    for (unsigned present = 0; present < 8; ++present) {
        PacketBuilder builder;
        for (unsigned k = 0; k < 3; ++k) {
            if (present & (1u << k)) {
                // Window 1 differs from the others in every field, so a reader that takes its
                // bytes from a neighbouring window gets a different result.
                builder.Window(k, k == 1 ? other : kWindow);
            }
        }
        // The trailer bit follows bit 0 of present, so both of its values occur across the loop.
        // The two zero bytes ahead of the elements exercise the rule that leading zeros are
        // dropped before the TLV area starts.
        builder.TrailerBit(present & 1u).Tlv(Concat({{0x00, 0x00}, EveryTag()}));
        const std::string name = "windows-" + std::to_string(present);
        seeds.Write(t, name, pattern, builder.Build());
        // The same packet with the other prefill: a field that decoding leaves alone holds the
        // pattern in one run and zero in the other.
        seeds.Write(t, name + "-cleared", zeros, builder.Build());
        // No extension words, so that the block lies in the payload, and a
        // packet that ends on the block's last byte, then one byte sooner.
        Bytes cut = builder.Build();
        // Byte 19 is the extension word count. The length word in bytes 0 to 3 stays as built, so
        // it announces more than the shortened seed holds.
        cut[19] = 0;
        // The block ends after the 20 fixed bytes, one byte of presence bits and six bytes for
        // each window present. For present = 5 that is 21 + 6 * 2 = 33 bytes, and the seed below,
        // one byte shorter, has 32. For present = 0 the pair is 21 and 20, so the shorter one has
        // no block byte at all.
        cut.resize(21 + 6 * size_t(std::popcount(present)));
        seeds.Write(t, name + "-block-is-packet", pattern, cut);
        cut.pop_back();
        seeds.Write(t, name + "-block-past-end", pattern, cut);
    }
    seeds.Write(t, "block-in-payload", pattern,
                PacketBuilder().Window(0, kWindow).Window(2, kWindow).ExtensionWords(0).Build());
    // Dropping leading zeros uses up the whole area, so it counts as empty rather than as three
    // elements.
    seeds.Write(t, "tlv-all-zero", pattern, PacketBuilder().Window(1, kWindow).Tlv({0, 0, 0}).Build());
    seeds.Write(t, "utc-timestamp", pattern, PacketBuilder().UtcTimestamp().Window(0, kWindow).Build());
    seeds.Write(t, "widened-byte8", pattern, PacketBuilder().Byte8(0x5A).Byte10(0xFF).Byte11(0xE0).Build());
    for (std::string_view code : kCodecs) {
        seeds.Write(t, "codec-" + Slug(code), pattern, PacketBuilder().Codec(code).Payload(8).Build());
    }
    seeds.Write(t, "code-unknown", pattern, PacketBuilder().Codec("h266").Build());
    seeds.Write(t, "audio-rate-extra", pattern,
                PacketBuilder().Codec("G726").Frames({1, 2, 3}).RateBlock(44100, 2)
                    .ExtraValue(0xABCDEF, true).Build());
    seeds.Write(t, "audio-extra-only", zeros,
                PacketBuilder().Codec("7221").Frames({5}, true).ExtraValue(0x123456, true).Build());
    seeds.Write(t, "amr-rate", pattern, PacketBuilder().Codec("GAMR").Frames({3}).RateBlock(16000, 1).Build());
    seeds.Write(t, "audio-block-past-end", pattern,
                PacketBuilder().Codec("SAMR").FrameCount(200, 1, false).RateBlock(1, 1)
                    .ExtensionWords(1).LengthWord(20).Build());
    seeds.Write(t, "length-word-16", pattern, PacketBuilder().Build());
    seeds.Write(t, "extension-past-end", pattern, PacketBuilder().ExtensionWords(9).Build());
}

void WriteExtendedSeeds(SeedWriter &seeds) {
    const std::string t = "extended";
    // The first option byte is a record size less 176, which lets one byte reach sizes from 176 to
    // 431: 264 is stored as 88 and 263 as 87.
    const Bytes full{264 - 176, 0}, fullTwice{264 - 176, 2}, noCheck{264 - 176, 3};
    const Bytes shortest{0, 2}, partial{200 - 176, 2}, justShort{263 - 176, 0}, longer{255, 2};
    // One builder serves six seeds, so their packets are identical and only the option bytes tell
    // them apart.
    const PacketBuilder video =
        PacketBuilder().Window(2, kWindow).Tlv(Concat({EveryTag(), Polygons(1, 1)}));
    seeds.Write(t, "video-tlv-full", full, video.Build());
    seeds.Write(t, "video-tlv-twice", fullTwice, video.Build());
    seeds.Write(t, "video-tlv-shortest", shortest, video.Build());
    seeds.Write(t, "video-tlv-partial", partial, video.Build());
    seeds.Write(t, "video-tlv-263", justShort, video.Build());
    seeds.Write(t, "video-tlv-longer", longer, video.Build());
    seeds.Write(t, "video-tlv-empty", full, PacketBuilder().Tlv({}).Build());
    seeds.Write(t, "video-tlv-empty-short", partial, PacketBuilder().Tlv({}).Build());
    seeds.Write(t, "zone-from-packet-settled", fullTwice,
                PacketBuilder().Byte11(0x15).Byte12(0x04).Build());
    seeds.Write(t, "zone-from-packet-unsettled", noCheck,
                PacketBuilder().Byte11(0x1D).Byte12(0x00).Build());
    seeds.Write(t, "zone-unsettled-checked", fullTwice, PacketBuilder().Byte11(0x15).Build());
    seeds.Write(t, "zone-host-dst-bit", full, PacketBuilder().Byte11(0x08).Byte12(0x0B).Build());
    seeds.Write(t, "utc-timestamp", full, PacketBuilder().UtcTimestamp().Build());
    seeds.Write(t, "audio-amr", fullTwice,
                PacketBuilder().Codec("SAMR").Frames({3, 4}).RateBlock(16000, 1).Build());
    seeds.Write(t, "audio-extra", partial,
                PacketBuilder().Codec("DMYA").Frames({9}).ExtraValue(7, true).Build());
    seeds.Write(t, "metadata", full, PacketBuilder().Codec("metj").Payload(10).Build());
    seeds.Write(t, "malformed-code", full, PacketBuilder().Codec("xxxx").Build());
    // Twelve bytes that agree with their own length word (8 + 4), yet the word is below 16 and the
    // fixed header stops before byte 20.
    seeds.Write(t, "malformed-short", partial, {0, 0, 0, 8, 'h', '2', '6', '4', 0, 0, 0, 0});
    seeds.Write(t, "record-too-short", {175, 4}, video.Build());
    seeds.Write(t, "record-null", {0, 4}, video.Build());
}

// Option byte: the zone (0 New York, 1 Lord Howe, 2 Kolkata, 3 London,
// 4 UTC, 5 a POSIX rule, 6 Istanbul, 7 Whitehorse, 8 Damascus, 9 Knox,
// Indiana, 10 Buenos Aires). Packets at and around the 2024 transitions,
// and in summers whose standard offset is not the one after them (or
// before them).
void WritePacketDateSeeds(SeedWriter &seeds) {
    // Without UtcTimestamp() a timestamp counts local wall clock seconds as if the clock were UTC,
    // so its remainder by 86400 gives the local time of day. The remainder of 1710037800 is 9000,
    // or 02:30, inside the hour New York skips in spring; that of 1730597400 is 5400, or 01:30,
    // inside the hour it repeats in autumn.
    const std::string t = "packet_date";
    const Bytes newYork{0}, lordHowe{1}, kolkata{2}, london{3}, utc{4}, rule{5};
    // In UTC this is 07:00, which is 02:00 standard time in New York: the first second of summer
    // time.
    seeds.Write(t, "new-york-spring-utc", newYork, PacketBuilder().UtcTimestamp().Timestamp(1710054000).Build());
    seeds.Write(t, "new-york-skipped-local", newYork, PacketBuilder().Timestamp(1710037800).Build());
    seeds.Write(t, "new-york-repeated-local", newYork, PacketBuilder().Timestamp(1730597400).Build());
    seeds.Write(t, "lord-howe-summer-utc", lordHowe, PacketBuilder().UtcTimestamp().Timestamp(1705320000).Build());
    // Lord Howe moves its clock by half an hour, from 02:00 back to 01:30. This local time is
    // 01:30 exactly, the first one that occurs twice; code that assumes one-hour shifts goes wrong
    // here.
    seeds.Write(t, "lord-howe-change-local", lordHowe, PacketBuilder().Timestamp(1712453400).Build());
    seeds.Write(t, "kolkata-video-tlv", kolkata,
                PacketBuilder().Window(2, kWindow).Tlv(Concat({EveryTag(), Polygons(1, 1)})).Build());
    seeds.Write(t, "london-settled-zone", london, PacketBuilder().Byte11(0x1D).Byte12(0x04).Build());
    seeds.Write(t, "london-unsettled-zone", london, PacketBuilder().Byte11(0x15).Byte12(0x00).Build());
    seeds.Write(t, "utc-amr", utc, PacketBuilder().Codec("SAMR").Frames({3, 4}).RateBlock(16000, 1).Build());
    seeds.Write(t, "rule-tlv-empty", rule, PacketBuilder().Tlv({}).Build());
    seeds.Write(t, "rule-malformed", rule, PacketBuilder().Codec("xxxx").Build());
    seeds.Write(t, "new-york-epoch-local", newYork, PacketBuilder().Timestamp(0).Build());
    // The largest value a 32-bit timestamp can hold, so adding a positive zone offset in 32 bits
    // would wrap round to 1970.
    seeds.Write(t, "lord-howe-last-second-utc", lordHowe, PacketBuilder().UtcTimestamp().Timestamp(0xFFFFFFFF).Build());
    const Bytes istanbul{6}, whitehorse{7}, damascus{8}, knox{9}, buenosAires{10};
    seeds.Write(t, "istanbul-late-summer-utc", istanbul, PacketBuilder().UtcTimestamp().Timestamp(1471694400).Build());
    // Local midnight, when Istanbul's summer time ended by turning into the new standard time. The
    // clock did not move, but the standard offset went from two hours to three, so taking the
    // later standard offset for the summer before it gives a wrong split between standard and
    // summer time.
    seeds.Write(t, "istanbul-summer-end-local", istanbul, PacketBuilder().Timestamp(1473206400).Build());
    seeds.Write(t, "whitehorse-late-summer-local", whitehorse, PacketBuilder().Timestamp(1602738000).Build());
    seeds.Write(t, "damascus-summer-end-utc", damascus, PacketBuilder().UtcTimestamp().Timestamp(1666904400).Build());
    // The start of summer time coincides with Knox's move from Eastern to Central time: the
    // standard offset drops an hour as the summer hour is added, and the wall clock stays where it
    // was.
    seeds.Write(t, "knox-summer-start-utc", knox, PacketBuilder().UtcTimestamp().Timestamp(1143961200).Build());
    seeds.Write(t, "buenos-aires-summer-utc", buenosAires, PacketBuilder().UtcTimestamp().Timestamp(944049600).Build());
}

void WritePolygonSeeds(SeedWriter &seeds) {
    const std::string t = "polygon";
    // Cuts a packet down to its header, dropping any payload: an extension of one word leaves 20 +
    // 4 = 24 bytes. It reads byte 19, so it needs a built packet of at least 20 bytes; shorter
    // seeds are passed to Write directly.
    auto header = [](const PacketBuilder &builder) {
        Bytes packet = builder.Build();
        packet.resize(size_t{20} + 4 * size_t{packet[19]});
        return packet;
    };
    const Bytes roomy{8, 0}, tight{1, 0}, noRoom{0, 0}, audioType{8, 2}, metaType{8, 4},
        notCodec{8, 6}, shortRecord{8, 1};
    seeds.Write(t, "two-polygons", roomy, header(PacketBuilder().Tlv(Polygons(2, 2))));
    seeds.Write(t, "two-polygons-capacity-1", tight, header(PacketBuilder().Tlv(Polygons(2, 2))));
    seeds.Write(t, "two-polygons-capacity-0", noRoom, header(PacketBuilder().Tlv(Polygons(2, 2))));
    seeds.Write(t, "record-audio", audioType, header(PacketBuilder().Tlv(Polygons(1, 1))));
    seeds.Write(t, "record-metadata", metaType, header(PacketBuilder().Tlv(Polygons(1, 1))));
    seeds.Write(t, "record-not-a-codec", notCodec, header(PacketBuilder().Tlv(Polygons(1, 1))));
    seeds.Write(t, "record-short", shortRecord, header(PacketBuilder().Tlv(Polygons(1, 1))));
    seeds.Write(t, "windows-then-polygons", roomy,
                header(PacketBuilder().Window(0, kWindow).Window(2, kWindow)
                           .Tlv(Concat({{0xE1}, TlvElementBytes(16, Bytes(12, 1)), Polygons(3, 3)}))));
    // The count byte announces four polygons but bytes for two follow, 37 of the 73 needed.
    seeds.Write(t, "polygon-value-short", roomy, header(PacketBuilder().Tlv(Polygons(4, 2))));
    seeds.Write(t, "polygon-count-zero-hides-next", roomy,
                header(PacketBuilder().Tlv(Concat({Polygons(0, 0), Polygons(1, 1)}))));
    seeds.Write(t, "polygon-length-zero", roomy,
                header(PacketBuilder().Tlv(Concat({TlvElementBytes(20, {}), {0xE1}}))));
    seeds.Write(t, "two-polygon-elements", roomy,
                header(PacketBuilder().Tlv(Concat({Polygons(1, 1), Polygons(2, 2)}))));
    // The four zero bytes stand where an audio packet has its audio block, so the polygon element
    // starts at byte 24.
    seeds.Write(t, "audio-packet", roomy,
                header(PacketBuilder().Codec("G711").Extension(Concat({{0, 0, 0, 0}, Polygons(1, 1)}))));
    // The top bit of 0x80 marks window 0 as present, so the block needs 7 bytes and would end at
    // byte 27, but one extension word ends the header at byte 24.
    seeds.Write(t, "block-does-not-fit", roomy,
                header(PacketBuilder().Extension({0x80, 0x00, 0x00, 0x00})));
    seeds.Write(t, "fixed-header-only", roomy, header(PacketBuilder()));
    seeds.Write(t, "short-header", roomy, Bytes{0, 0, 0, 16, 'h', '2', '6', '4'});
    seeds.Write(t, "zero-length", roomy, {});
    seeds.Write(t, "missing-arguments", {8, 8}, header(PacketBuilder().Tlv(Polygons(1, 1))));
}

// Framing and diagnosis: option bytes {whole packet, maximum high, low}.
void WriteFramingSeeds(SeedWriter &seeds) {
    const std::string t = "framing";
    const Bytes whole{1, 0xFF, 0xFF}, asIs{0, 0xFF, 0xFF}, max64k{0, 0xFF, 0xFE};
    // Writes the length word in big-endian order and leaves the packet's real size alone. The
    // value is the raw word, so the packet it announces is four bytes longer: 200 announces 204.
    auto withLength = [](Bytes packet, uint32_t length) {
        for (int i = 0; i < 4; ++i) {
            packet[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
        }
        return packet;
    };
    // Whole packets, one per reason.
    seeds.Write(t, "video", whole, PacketBuilder().Window(0, kWindow).Tlv(EveryTag()).Payload(6).Build());
    seeds.Write(t, "audio", whole,
                PacketBuilder().Codec("GAMR").Frames({3, 4, 5}).RateBlock(16000, 2).ExtraValue(7, true).Build());
    seeds.Write(t, "metadata", whole, PacketBuilder().Codec("metx").Payload(12).Build());
    seeds.Write(t, "length-below-16", asIs, PacketBuilder().Codec("metx").LengthWord(9).Build());
    seeds.Write(t, "extension-past-length", whole, PacketBuilder().ExtensionWords(200).Build());
    seeds.Write(t, "unknown-codec", whole, PacketBuilder().Codec("h266").Payload(5).Build());
    seeds.Write(t, "motion-block-past-packet", whole, PacketBuilder().Extension({}).Build());
    // The block gives five frames with separate sizes, which run from byte 22 to byte 32, while
    // the packet ends at byte 24.
    seeds.Write(t, "audio-block-past-packet", whole,
                PacketBuilder().Codec("G711").Extension({0x00, 0x05, 0x00, 0x10}).Build());
    seeds.Write(t, "tlv-area-empty", whole, PacketBuilder().Tlv(Bytes(7, 0)).Build());
    // Prefixes of packets whose length word announces more than is there.
    Bytes large = PacketBuilder().Window(1, kWindow).Tlv(Concat({EveryTag(), Polygons(3, 3)})).ExtensionWords(255).Build();
    // The packet is cut or padded to exactly the number of bytes a caller is asked to read. With
    // 255 extension words the header itself takes 20 + 4 * 255 = 1040 bytes.
    large.resize(ZORVEL_PACKET_READ_LIMIT, 0);
    seeds.Write(t, "video-prefix-8mib", asIs, withLength(large, 8u << 20));
    Bytes audio = PacketBuilder().Codec("PCMA").FrameCount(255, 9, false).RateBlock(8000, 1).ExtraValue(3, false).Build();
    audio.resize(ZORVEL_PACKET_READ_LIMIT, 0x11);
    seeds.Write(t, "audio-prefix-8mib", asIs, withLength(audio, 8u << 20));
    seeds.Write(t, "short-buffer", asIs, withLength(PacketBuilder().Payload(30).Build(), 200));
    // A long whole packet: its first 1040 bytes decode the same.
    seeds.Write(t, "video-whole-2000", whole,
                PacketBuilder().Tlv(Polygons(2, 2)).ExtensionWords(255).Payload(2000).Build());
    // Framing against a small maximum, and headers cut short.
    seeds.Write(t, "above-maximum", max64k, withLength(PacketBuilder().Build(), 0x10000));
    // A maximum of 0x0013, or 19, is below the 20 bytes of the smallest packet, so no packet can
    // fit it.
    seeds.Write(t, "maximum-19", {0, 0x00, 0x13}, PacketBuilder().Build());
    seeds.Write(t, "header-cut-at-11", asIs, Bytes{0, 0, 0, 40, 'h', '2', '6', '4', 0, 0, 0x20});
    // The word plus its own four bytes is 4294967299, which does not fit in 32 bits, so the size
    // has to be computed in 64.
    seeds.Write(t, "largest-length-word", asIs, withLength(PacketBuilder().ExtensionWords(255).Build(), 0xFFFFFFFF));
}

// The stream reader against its model: option bytes {chunking, maximum and
// search}, then a damaged stream of small packets. Each seed shows one way
// a claim is put in doubt.
void WriteReaderModelSeeds(SeedWriter &seeds) {
    const std::string t = "reader_model";
    auto video = [](size_t payload) { return PacketBuilder().Payload(payload, 0x11).Build(); };
    // Unlike withLength above, this takes the whole packet size and stores it less the four bytes
    // of the length word: a claim of 1100 is stored as 1096. The bytes themselves are not
    // extended, so the claim reaches over whatever follows in the stream. The size must be at
    // least 4, or the subtraction wraps.
    auto claim = [](Bytes packet, uint64_t size) {
        for (int i = 0; i < 4; ++i) {
            packet[static_cast<size_t>(i)] = static_cast<uint8_t>((size - 4) >> (24 - 8 * i));
        }
        return packet;
    };
    const Bytes a = video(80), b = video(180), c = video(280), d = video(400), e = video(50);
    const Bytes audio = PacketBuilder().Codec("G711").Frames({}).Payload(16, 0x22).Build();
    const Bytes jpeg = PacketBuilder().Codec("jpeg").Payload(4, 0x33).Build();
    // chunking 0x85: chunks of up to 4096 bytes; 0x05: up to 64 bytes, by copy;
    // 0x45: every other chunk in place. Maximum 1040 (setting 0) or 4160 (2).
    seeds.Write(t, "claim-above-maximum-into-a-packet", {0x05, 0}, Concat({a, claim(b, 1100), c, d, e}));
    // The same stream as the seed before, but setting 2 raises the maximum from 1040 to 4160, so
    // the claim of 1100 now takes the path for packets within the maximum.
    seeds.Write(t, "claim-within-maximum-into-a-packet", {0x45, 2}, Concat({a, claim(b, 1100), c, d, e}));
    seeds.Write(t, "end-inside-a-claim", {0x05, 0}, Concat({claim(video(1100), 65536), b, Bytes(10, 0xEE)}));
    // The claim at byte 30 reaches past the end of the input. Its one candidate, b at byte 130, is
    // followed by five stray bytes, which are too few to confirm it, so the model searches from b,
    // takes it, and reports the 100 bytes before it as damaged.
    seeds.Write(t, "garbage-then-cut-claim", {0x45, 2}, Concat({Bytes(30, 0xEE), claim(a, 3000), b, Bytes(5, 0xEE)}));
    seeds.Write(t, "claim-into-the-last-19-bytes", {0x05, 2}, Concat({video(20), claim(audio, audio.size() + 14), jpeg}));
    Bytes unknown = c;
    // The new code is in no table but is still printable, so the model treats the header as an
    // unknown start and not as junk.
    unknown[4] = 'x';
    // b ends exactly where a's false claim ends, and that alone confirms b as a candidate,
    // although what follows it is only an unknown start.
    seeds.Write(t, "packet-ends-where-the-claim-ends", {0x05, 2},
                Concat({video(30), claim(a, a.size() + b.size()), b, unknown, e}));
    seeds.Write(t, "above-maximum-after-garbage", {0x85, 0}, Concat({a, Bytes(50, 0xEE), video(1500), e}));
    // Bit 3 of the second option byte turns the search inside claims off, and the low bits still
    // select maximum 4160. The claim ends 12 bytes into c, so the reader falls out of step there.
    seeds.Write(t, "search-off-lost-bytes", {0x05, 0x0A}, Concat({a, claim(b, b.size() + 12), c, e}));
    // Drained in batches (settings bits 4 and 5: of 3; of 64, search off).
    seeds.Write(t, "batches-of-3-claim-into-a-packet", {0x45, 0x22}, Concat({a, claim(b, 1100), c, d, e}));
    seeds.Write(t, "batches-of-64-search-off-lost-bytes", {0x85, 0x3A},
                Concat({a, claim(b, b.size() + 12), c, Bytes(20, 0xEE), video(1500), e}));
    // A claim within the maximum decided by the packets in step inside it
    // before its end: the input ends long before the claim does.
    seeds.Write(t, "claim-decided-before-its-end", {0x45, 2}, Concat({a, claim(b, 4000), c, d, e}));
    // The last packet holds a header the end of input would cut, and a
    // header cut short follows it.
    Bytes holder = video(200);
    const Bytes fake = claim(video(10), 0x200000);
    // Only the 20 header bytes are copied, over payload, so holder keeps its size and its own
    // length word. The false claim of 0x200000 has a length word whose top byte is 0, which the
    // model requires of a candidate inside a claim.
    std::copy(fake.begin(), fake.begin() + 20, holder.end() - 100);
    const Bytes next = video(50);
    seeds.Write(t, "cut-header-after-the-last-packet", {0x05, 5}, Concat({a, holder, Bytes(next.begin(), next.begin() + 8)}));
    // Garbage, then a start above the maximum the input ends inside, with an
    // intact packet near its end.
    seeds.Write(t, "intact-packet-inside-a-cut-start-above-the-maximum", {0x45, 0},
                Concat({Bytes(12, 0xEE), claim(video(1500), 0x7FFFFFF4), video(76), Bytes(30, 0xEE)}));
}

}  // namespace
}  // namespace zorvel::test

int main(int argc, char **argv) {
    using namespace zorvel::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    SeedWriter seeds{fs::path(argv[1])};
    WriteHeaderSeeds(seeds);
    WriteExtendedSeeds(seeds);
    WriteDifferentialSeeds(seeds);
    WriteAreas(seeds, "tlv", "", {255, 0});
    // This run writes the same areas to the same folder as the line above, so the prefix keeps it
    // from replacing those files.
    WriteAreas(seeds, "tlv", "write-", {255, 1});  // the callback writes every value
    WriteAreas(seeds, "elements", "", {0x00, 0x08, 0x01});
    WritePolygonSeeds(seeds);
    WritePacketDateSeeds(seeds);
    WriteFramingSeeds(seeds);
    WriteReaderModelSeeds(seeds);
    // A few more walks with options that the areas above do not set.
    seeds.Write("tlv", "callback-stop-after-2", {1, 1}, {0xE1, 0xE3, 0xE5, 0xE7});
    // The shift puts 4 into the bits from bit 2 up, which makes the option byte 16 and leaves bit
    // 0, the one that has the callback write values, clear.
    seeds.Write("tlv", "ext-len-tag-field-4", {255, 4 << 2}, {0xE6, 0x00, 0x02, 0xAA, 0xBB});
    seeds.Write("elements", "preroll-clear", {0x00, 0x05, 0x00}, TlvElementBytes(104, {0x01}));
    seeds.Write("elements", "preroll-append-after-area", {0x00, 0x06, 0x07}, {0xE1, 0xE3, 0xE5});
    seeds.Write("elements", "preroll-position-too-small", {0x00, 0x02, 0x01}, {0xE1, 0xE3});
    std::printf("%zu seeds written\n", seeds.written());
    return 0;
}
