// The inspector's JSON lines, written straight into one output buffer: the
// keys and fixed texts of each line from its shape (line_shape.h, which the
// Python package builds its to_dict objects from too) as literals made at
// compile time, the numbers through fmt, every text that comes from a packet
// or the command line and needs escaping through nlohmann-json's
// serializer. No document is built per packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "line_shape.h"
#include "packet_decode.h"

namespace zorvel::inspect {

using Json = nlohmann::ordered_json;

struct LineOptions {
    bool tlv = false;            // list every TLV element of a video packet
    size_t documentLimit = 0;    // bytes of a metadata document shown at most
    const std::string *input = nullptr;  // tags every line with its input when set
};

class JsonLines {
public:
    // One line per call, each ended with '\n', appended to the buffer.
    void Packet(const recording::Packet &packet, const recording::DecodedPacket &decoded, const LineOptions &options);
    // Bytes passed over while looking for the next packet; `reason` the
    // diagnosis of the bytes where a packet was expected, or none.
    void Skipped(uint64_t offset, uint64_t size, int32_t reason, const LineOptions &options);
    // The input ended inside a packet: `present` of its bytes arrived,
    // `missing` more were announced.
    void Truncated(uint64_t offset, uint64_t present, uint64_t missing, const LineOptions &options);

    // A claim at `offset` really covered `covered` bytes, not the `claimed`
    // 4 + L of its length word: a later packet starts inside it. Its packet
    // was handed out before, or none was (decided before its end, or the
    // input ended inside it).
    void Damaged(uint64_t offset, uint64_t covered, uint64_t claimed, const LineOptions &options);

    std::string_view View() const { return {out_.data(), out_.size()}; }
    size_t Size() const { return out_.size(); }
    void Clear() { out_.clear(); }

private:
    // Formats one piece of a line (at most kPieceRoom characters) straight
    // into the buffer.
    template <typename Format, typename... Args>
    void Put(const Format &format, const Args &...args) {
        const size_t at = out_.size();
        out_.resize(at + kPieceRoom);
        char *end = fmt::format_to(out_.data() + at, format, args...);
        out_.resize(static_cast<size_t>(end - out_.data()));
    }
    static constexpr size_t kPieceRoom = 512;

    // The same by hand for the lines of every packet: fmt copies a compiled
    // format's literal text through an out-of-line call for each piece,
    // while a literal of known length copied here becomes a few stores.
    char *Room() {
        const size_t at = out_.size();
        out_.resize(at + kPieceRoom);
        return out_.data() + at;
    }
    void Done(char *end) { out_.resize(static_cast<size_t>(end - out_.data())); }
    template <size_t N>
    static char *Lit(char *to, const char (&text)[N]) {
        std::memcpy(to, text, N - 1);
        return to + N - 1;
    }
    template <size_t N>
    static char *Lit(char *to, const std::array<char, N> &text) {
        std::memcpy(to, text.data(), N);
        return to + N;
    }
    // A key of the line's shape before its value: ,"name": (or {"name":
    // for an object's first key).
    template <auto key>
    static char *Key(char *to) {
        return Lit(to, recording::line_shape::kKeyText<',', key>);
    }
    template <auto key>
    static char *Open(char *to) {
        return Lit(to, recording::line_shape::kKeyText<'{', key>);
    }
    template <auto key>
    void Key() {
        Literal(recording::line_shape::kKeyText<',', key>);
    }
    template <auto key>
    void Open() {
        Literal(recording::line_shape::kKeyText<'{', key>);
    }
    template <typename Text>
    void Literal(const Text &text) {
        out_.append(std::data(text), std::data(text) + std::size(text));
    }
    template <typename Value>
    static char *Num(char *to, const Value &value) {
        return fmt::format_to(to, FMT_COMPILE("{}"), value);
    }

    // Appends `text` as a JSON string, quoted and escaped.
    void Quoted(std::string_view text);
    void Video(const recording::Packet &packet, const recording::DecodedPacket &decoded, bool withTlv);
    void Audio(const recording::Packet &packet, const recording::DecodedPacket &decoded);
    void Document(const recording::Packet &packet, const recording::DecodedPacket &decoded, size_t limit);
    void End(const LineOptions &options);

    // The last UTC second written and its ISO text: packets share seconds in runs.
    int64_t isoSecond_ = -1;
    char iso_[21] = {};
    // The codec part of the last line written ("codec" to "class"): packets
    // come in runs of one codec, whose code bytes and names repeat.
    bool codecKnown_ = false;
    uint32_t codecBytes_ = 0, codecType_ = 0;
    std::string codecPart_;

    fmt::memory_buffer out_;
    std::string document_;
};


}  // namespace zorvel::inspect
