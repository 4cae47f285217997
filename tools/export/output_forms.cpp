/*
 * Maps an output path to its form and tells which codecs each form takes, all from one constant
 * table. kForms holds spans into the codec arrays above it, and those arrays, like the table, last
 * as long as the program, so the pointers and spans handed out stay valid. FormsHolding lists
 * extensions in the table's order.
 */
#include "output_forms.h"

#include <algorithm>
#include <cctype>

#include <zorvel.h>

namespace zorvel::exporter {
namespace {

// G.711 needs a container with a PCM tag (Matroska's, QuickTime's, WAV's);
// MP4 and MPEG-TS have none. H.263 and JPEG have no MPEG-TS stream type.
constexpr uint32_t kMatroska[] = {CodecJpeg, CodecH263, CodecMp4v, CodecH264, CodecH265,
                                  CodecAac,  CodecG711, CodecPcma, CodecG726};
constexpr uint32_t kMp4[] = {CodecJpeg, CodecMp4v, CodecH264, CodecH265, CodecAac};
constexpr uint32_t kQuickTime[] = {CodecJpeg, CodecH263, CodecMp4v, CodecH264, CodecH265,
                                   CodecAac,  CodecG711, CodecPcma, CodecSamr, CodecGamr};
constexpr uint32_t kTransport[] = {CodecH264, CodecH265, CodecAac};
constexpr uint32_t kH264[] = {CodecH264};
constexpr uint32_t kH265[] = {CodecH265};
constexpr uint32_t kJpeg[] = {CodecJpeg};
constexpr uint32_t kMp4v[] = {CodecMp4v};
constexpr uint32_t kH263[] = {CodecH263};
constexpr uint32_t kAac[] = {CodecAac};
constexpr uint32_t kWav[] = {CodecG711, CodecPcma, CodecG726};
constexpr uint32_t kAmr[] = {CodecSamr, CodecGamr};

constexpr int64_t kHour = 3600 * 1000;

// Entries that leave out the last two values get no AAC conversion and no gap limit. Six hours at
// 96 kHz is 2,073,600,000 ticks, which fits a 32-bit duration even when signed.
constexpr OutputForm kForms[] = {
    {".mkv", "matroska", false, kMatroska},  {".mp4", "mp4", false, kMp4, true, 6 * kHour},
    {".mov", "mov", false, kQuickTime, true, 6 * kHour}, {".ts", "mpegts", false, kTransport, false, 24 * kHour},
    {".h264", "h264", true, kH264},         {".h265", "hevc", true, kH265},
    {".mjpeg", "mjpeg", true, kJpeg},       {".m4v", "m4v", true, kMp4v},
    {".h263", "h263", true, kH263},         {".aac", "adts", true, kAac},
    {".wav", "wav", true, kWav},            {".amr", "amr", true, kAmr},
};

}  // namespace

bool OutputForm::Holds(uint32_t codecType) const {
    return std::find(codecs.begin(), codecs.end(), codecType) != codecs.end();
}

bool OutputForm::ConvertsToAac(uint32_t codecType, AudioChoice audio) const {
    const bool speech = codecType == CodecG711 || codecType == CodecPcma || codecType == CodecG726;
    return convertsToAac && speech && audio == AudioChoice::automatic && !Holds(codecType);
}

std::span<const OutputForm> OutputForms() { return kForms; }

const OutputForm *FormOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, as in "out.d/clip". Returning here also
    // keeps npos from substr, which would throw.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return nullptr;
    }
    std::string extension(path.substr(dot));
    // std::tolower is undefined for negative values, which bytes above 127 are where char is
    // signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const OutputForm &form : kForms) {
        if (form.extension == extension) {
            return &form;
        }
    }
    return nullptr;
}

std::string FormsHolding(uint32_t codecType) {
    std::string names;
    for (const OutputForm &form : kForms) {
        if (form.Holds(codecType)) {
            names += names.empty() ? "" : " ";
            names += form.extension;
        }
    }
    return names;
}

}  // namespace zorvel::exporter
