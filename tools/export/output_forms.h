// The files zorvel-export writes, picked by the output's extension: the
// containers, which hold one track per codec, and the elementary streams,
// which hold one track. Which codecs each can hold is this table's, found by
// muxing FFmpeg's own encodings into each form and reading them back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvel::exporter {

// --audio: what becomes of audio a form cannot hold as it is.
enum class AudioChoice {
    automatic,  // G.711 and G.726 go in as AAC where the form converts them
    copy,       // audio goes in as it came, or is refused
};

struct OutputForm {
    std::string_view extension;  // with its dot: ".mkv"
    const char *muxer;           // FFmpeg's name of the muxer
    bool elementary;             // one track only
    std::span<const uint32_t> codecs;  // CodecType values it can hold
    bool convertsToAac = false;  // G711, PCMA and G726 it cannot hold go in as AAC
    // The longest gap between two frames of a track its times can hold (0:
    // any): MP4 and QuickTime keep a frame's duration in 32 bits of the
    // track's time scale (up to 96 kHz), MPEG-TS its times in 33 bits of
    // 90 kHz, which wrap after 26.5 hours.
    int64_t longestGapMilliseconds = 0;
    bool Holds(uint32_t codecType) const;
    // The codec goes in as AAC: the form cannot hold it, can convert it,
    // and the choice lets it.
    bool ConvertsToAac(uint32_t codecType, AudioChoice audio) const;
    // The codec goes in, as it is or converted.
    bool Takes(uint32_t codecType, AudioChoice audio) const {
        return Holds(codecType) || ConvertsToAac(codecType, audio);
    }
};

// Every form, containers first.
std::span<const OutputForm> OutputForms();

// The form of a path's extension (compared without case), or null.
const OutputForm *FormOf(std::string_view path);

// The extensions of the forms that can hold the codec, separated by spaces
// (".mkv .mov .wav"); empty when none can.
std::string FormsHolding(uint32_t codecType);

}  // namespace zorvel::exporter
