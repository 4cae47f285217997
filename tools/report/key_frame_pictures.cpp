/*
 * Makes a small JPEG from one coded frame in a chain: payload to decoder input, decoded frame,
 * scaled frame, encoded bytes. Each step gives an empty result on failure, and PictureOf turns
 * that into a problem text instead of throwing one. Every decode opens its own codec context, so
 * no decoder state passes from one frame to the next. SpreadChoice is separate from the chain: it
 * only picks indexes by time.
 */
#include "key_frame_pictures.h"

#include <algorithm>
#include <memory>
#include <set>

#include <zorvel.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "nal_units.h"

namespace zorvel::report {
namespace {

// FFmpeg's free functions for contexts, frames and packets take the pointer's address in order to
// null it; here that is the deleter's own copy.
struct CodecContextFree {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using AvPacket = std::unique_ptr<AVPacket, PacketFree>;

AVCodecID DecoderOf(uint32_t codecType) {
    switch (codecType) {
        case CodecJpeg: return AV_CODEC_ID_MJPEG;
        case CodecH263: return AV_CODEC_ID_H263;
        case CodecMp4v: return AV_CODEC_ID_MPEG4;
        case CodecH264: return AV_CODEC_ID_H264;
        case CodecH265: return AV_CODEC_ID_HEVC;
        default: return AV_CODEC_ID_NONE;
    }
}

// The frame's one picture: the payload sent, then the end of the stream,
// so that a decoder that holds frames back hands this one out.
Frame Decode(AVCodecID id, const std::vector<uint8_t> &bytes, std::string &problem) {
    const AVCodec *codec = avcodec_find_decoder(id);
    CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context) {
        problem = "this FFmpeg has no decoder for the codec";
        return nullptr;
    }
    // Frame threading would only add delay and threads for a single picture.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        problem = "the decoder did not open";
        return nullptr;
    }
    AvPacket packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    // av_new_packet also adds the zeroed padding that decoders may read past the data, which the
    // vector does not have.
    if (!packet || !frame || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
        problem = "out of memory";
        return nullptr;
    }
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(context.get(), packet.get()) < 0) {
        problem = "the decoder refused the frame";
        return nullptr;
    }
    // A null packet starts draining; without it a decoder that reorders frames could ask for more
    // input instead of giving the picture.
    avcodec_send_packet(context.get(), nullptr);
    if (avcodec_receive_frame(context.get(), frame.get()) < 0 || frame->width <= 0 || frame->height <= 0) {
        problem = "the frame does not decode to a picture";
        return nullptr;
    }
    // A decoder may conceal damage and still return a frame, so success above does not prove the
    // picture whole.
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        problem = "the frame decodes only in part";
        return nullptr;
    }
    return frame;
}

Frame Scale(const AVFrame &from, int width, int height) {
    std::unique_ptr<SwsContext, ScaleFree> scale(
        sws_getContext(from.width, from.height, static_cast<AVPixelFormat>(from.format), width, height,
                       AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    Frame to(av_frame_alloc());
    if (!scale || !to) {
        return nullptr;
    }
    to->width = width;
    to->height = height;
    to->format = AV_PIX_FMT_YUVJ420P;
    // Allocates by the width, height and format set above, so those must come first.
    if (av_frame_get_buffer(to.get(), 0) < 0) {
        return nullptr;
    }
    sws_scale(scale.get(), from.data, from.linesize, 0, from.height, to->data, to->linesize);
    return to;
}

std::vector<uint8_t> EncodeJpeg(AVFrame &frame) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context) {
        return {};
    }
    context->width = frame.width;
    context->height = frame.height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // The encoder does not open without a time base; for a single picture the rate itself does not
    // matter.
    context->time_base = {1, 25};
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 5;  // small files that still show what the camera saw
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return {};
    }
    // With the QSCALE flag the encoder takes its quality from the frame, so the context's value is
    // copied there. This is why `frame` is not const.
    frame.quality = context->global_quality;
    frame.pict_type = AV_PICTURE_TYPE_I;
    AvPacket packet(av_packet_alloc());
    if (!packet || avcodec_send_frame(context.get(), &frame) < 0 || avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0) {
        return {};
    }
    return {packet->data, packet->data + packet->size};
}

}  // namespace

Picture PictureOf(uint32_t codecType, std::span<const uint8_t> payload, int widest, std::span<const uint8_t> sets) {
    // Damaged payloads are expected here: each says why in the page, not on standard error.
    av_log_set_level(AV_LOG_QUIET);
    Picture picture;
    const AVCodecID id = DecoderOf(codecType);
    if (id == AV_CODEC_ID_NONE) {
        picture.problem = "no decoder for this codec";
        return picture;
    }
    std::vector<uint8_t> bytes;
    if (codecType == CodecH264 || codecType == CodecH265) {
        // The sets go in front of the frame in the same buffer, since the decoder needs the
        // parameters before the slices that use them.
        if (!sets.empty()) {
            (void)recording::AppendAnnexB(sets, bytes);  // units that are no help are the decoder's to pass over
        }
        if (!recording::AppendAnnexB(payload, bytes)) {
            picture.problem = "the payload holds no NAL units";
            return picture;
        }
    } else {
        bytes.assign(payload.begin(), payload.end());
    }
    Frame frame = Decode(id, bytes, picture.problem);
    if (!frame) {
        return picture;
    }
    // Even sizes, as 4:2:0 needs; never wider than the frame.
    const int width = std::max(2, std::min(widest, frame->width) & ~1);
    // From 1920x1080 with `widest` 320 this gives 1080 * 320 / 1920 = 180; from 1280x720 with
    // `widest` 100 it gives 56. The product is taken in 64 bits, and the lower bound of 2 keeps
    // very flat frames from reaching height 0.
    const int height = std::max(2, static_cast<int>(int64_t{frame->height} * width / frame->width) & ~1);
    Frame scaled = Scale(*frame, width, height);
    if (scaled) {
        picture.jpeg = EncodeJpeg(*scaled);
    }
    // Covers a failed Scale as well, which leaves `jpeg` empty. Width and height are set only
    // after this, so they stay 0 without a picture.
    if (picture.jpeg.empty()) {
        picture.problem = "the picture could not be encoded";
        return picture;
    }
    picture.width = width;
    picture.height = height;
    return picture;
}

// Returns indexes into `times`, not the times themselves. It works on places in a sorted order, so
// neighbours in time are neighbours in place.
std::vector<size_t> SpreadChoice(const std::vector<int64_t> &times, size_t count, int64_t earliest, int64_t latest) {
    std::vector<size_t> order(times.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    // Stable, so that equal times keep their input order and the choice is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    std::set<size_t> taken;  // places in `order`
    if (order.empty() || count == 0) {
        return {};
    }
    const double span = static_cast<double>(latest - earliest);
    for (size_t slot = 0; slot < count && taken.size() < order.size(); ++slot) {
        // Aims at the middle of each slot: 4 slots over 0 to 100 aim at 12.5, 37.5, 62.5 and 87.5,
        // not at the ends.
        const double target = static_cast<double>(earliest) + span * (static_cast<double>(slot) + 0.5) / count;
        auto after = std::lower_bound(order.begin(), order.end(), target,
                                      [&](size_t index, double at) { return static_cast<double>(times[index]) < at; });
        size_t place = static_cast<size_t>(after - order.begin());
        // `place` is the first time not before the target. It steps back when there is none, or
        // when the one before is strictly nearer: for 20 and 30, a target of 24 takes 20, and a
        // target of 25 takes 30.
        if (place == order.size() ||
            (place > 0 && target - static_cast<double>(times[order[place - 1]]) <
                              static_cast<double>(times[order[place]]) - target)) {
            --place;
        }
        // Taken already: the nearest free one on either side (one is free).
        const size_t nearest = place;
        // Searches outward, the later side first: with place 3 taken it tries 4, then 2, then 5.
        // The outer loop's test that fewer places are taken than exist makes this end.
        for (size_t step = 1; taken.count(place) != 0; ++step) {
            if (nearest + step < order.size() && taken.count(nearest + step) == 0) {
                place = nearest + step;
            } else if (step <= nearest && taken.count(nearest - step) == 0) {
                place = nearest - step;
            }
        }
        taken.insert(place);
    }
    std::vector<size_t> chosen;
    // The set runs through places in rising order, which is the order of time.
    for (size_t place : taken) {
        chosen.push_back(order[place]);
    }
    return chosen;
}

}  // namespace zorvel::report
