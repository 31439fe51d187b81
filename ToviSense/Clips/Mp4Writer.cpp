/*
 * Encodes pictures into an H.264 MP4 file through FFmpeg. The constructor builds the muxer, the
 * encoder and one reusable frame, then opens the file and writes the header. add() converts a
 * picture into that frame, stamps it and sends it to the encoder, and drain() moves finished
 * packets into the file. finish() flushes the encoder the same way and writes the trailer.
 * Negative FFmpeg codes become Mp4Error in check().
 */
#include "ToviSense/Clips/Mp4Writer.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ToviSense {

// Owns the FFmpeg objects. When the constructor throws halfway, this still runs its destructor,
// and the free calls accept the pointers that are still null.
struct Mp4Writer::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool headerWritten = false;
    bool finished = false;
    // Starts below 0 so that add() accepts index 0.
    std::int64_t lastIndex = -1;

    ~State() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // Freeing the format context does not close its file. After finish() `pb` is null, so
            // it is not closed twice.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void check(int code, const char* what) {
    if (code < 0) throw Mp4Error(std::string(what) + ": " + avError(code));
}

// 4:2:0 stores colour at half size both ways, so sides must be even: 1081 becomes 1080, and 1 or 0
// becomes 2.
int evenSide(int side) { return std::max(2, side - side % 2); }

// Hands every packet the encoder has ready to the file.
void drain(Mp4Writer::State& s) {
    for (;;) {
        const int got = avcodec_receive_packet(s.codec, s.packet);
        // Both are normal ends: the encoder wants another frame, or it is empty after the flush.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        check(got, "encoding a frame");
        // The muxer may choose a finer time base when the header is written. At 15 fps, index 3 is
        // 0.2 s, which is 3072 in a base of 1/15360.
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        const int written = av_interleaved_write_frame(s.format, s.packet);
        // Released before the check, so a failed write leaves no packet data held.
        av_packet_unref(s.packet);
        check(written, "writing a frame");
    }
}

}  // namespace

Mp4Writer::Mp4Writer(const std::filesystem::path& path, Format format) : state_(std::make_unique<State>()) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });  // the encoder's chatter stays out of the log
    State& s = *state_;
    const std::string file = path.string();
    check(avformat_alloc_output_context2(&s.format, nullptr, "mp4", file.c_str()), "making the MP4 file");
    const AVCodec* h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) throw Mp4Error("no H.264 encoder");
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(h264);
    if (!s.stream || !s.codec) throw Mp4Error("out of memory");
    const int fps = std::clamp(format.framesPerSecond, 1, 60);
    s.codec->width = evenSide(format.width);
    s.codec->height = evenSide(format.height);
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s.codec->time_base = AVRational{1, fps};
    s.codec->framerate = AVRational{fps, 1};
    // A key frame at least every two seconds, 30 frames at 15 fps, which bounds how far a player
    // must decode when seeking.
    s.codec->gop_size = fps * 2;
    s.codec->max_b_frames = 0;
    // MP4 keeps the codec parameters in its header, so the encoder must be told before it is
    // opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (s.codec->priv_data) {
        av_opt_set(s.codec->priv_data, "preset", "veryfast", 0);
        av_opt_set(s.codec->priv_data, "crf", "23", 0);
    }
    check(avcodec_open2(s.codec, h264, nullptr), "opening the H.264 encoder");
    check(avcodec_parameters_from_context(s.stream->codecpar, s.codec), "describing the video");
    s.stream->time_base = s.codec->time_base;
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) throw Mp4Error("out of memory");
    s.frame->format = s.codec->pix_fmt;
    s.frame->width = s.codec->width;
    s.frame->height = s.codec->height;
    check(av_frame_get_buffer(s.frame, 0), "making a frame");
    // The file is first created here, so a missing or refused encoder leaves none behind.
    check(avio_open(&s.format->pb, file.c_str(), AVIO_FLAG_WRITE), "opening the file");
    check(avformat_write_header(s.format, nullptr), "writing the MP4 header");
    s.headerWritten = true;
}

Mp4Writer::~Mp4Writer() = default;

int Mp4Writer::width() const { return state_->codec->width; }
int Mp4Writer::height() const { return state_->codec->height; }

void Mp4Writer::add(const ToviPlatform::Picture& picture, std::int64_t index) {
    State& s = *state_;
    if (s.finished) throw Mp4Error("the file is finished");
    if (picture.empty()) throw Mp4Error("an empty picture");
    if (index <= s.lastIndex) return;  // frames only move forward
    const AVPixelFormat source = picture.order() == ToviPlatform::PixelOrder::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
    s.scaler = sws_getCachedContext(s.scaler, picture.width(), picture.height(), source, s.codec->width,
                                    s.codec->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler) throw Mp4Error("no pixel conversion");
    // The encoder may still hold the previous frame's buffer; this gives the frame a fresh one in
    // that case.
    check(av_frame_make_writable(s.frame), "making a frame writable");
    const std::uint8_t* planes[1] = {picture.data()};
    const int strides[1] = {static_cast<int>(picture.stride())};
    sws_scale(s.scaler, planes, strides, 0, picture.height(), s.frame->data, s.frame->linesize);
    // Counted in frames of the rate, so gaps keep their time: at 15 fps, indexes 3 and 6 show at
    // 0.2 s and 0.4 s.
    s.frame->pts = index;
    s.lastIndex = index;
    check(avcodec_send_frame(s.codec, s.frame), "encoding a frame");
    drain(s);
}

void Mp4Writer::finish() {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    // A null frame tells the encoder that no more input comes, so drain() then runs to the end of
    // the stream.
    check(avcodec_send_frame(s.codec, nullptr), "flushing the encoder");
    drain(s);
    check(av_write_trailer(s.format), "writing the MP4 trailer");
    check(avio_closep(&s.format->pb), "closing the file");
}

}  // namespace ToviSense
