/*
 * Opens the file with libavformat, decodes the stream the library picks as the best video one, and
 * returns the frame count with the last frame's size and the decoder's name. A file that cannot be
 * opened or has no video stream is not an error here: it gives zero frames and an empty codec
 * name.
 */
#pragma once
// Decodes an MP4 file's video stream back into frames, for tests of what
// the recorder wrote.
#include <filesystem>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace ToviSense::Testing {

struct Decoded {
    int frames = 0;
    int width = 0;
    int height = 0;
    std::string codec;
};

inline Decoded decodeMp4(const std::filesystem::path& path) {
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVCodecParameters* par = format->streams[index]->codecpar;
            const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
            AVCodecContext* codec = avcodec_alloc_context3(decoder);
            avcodec_parameters_to_context(codec, par);
            if (avcodec_open2(codec, decoder, nullptr) >= 0) {
                out.codec = decoder->name;
                AVPacket* packet = av_packet_alloc();
                AVFrame* frame = av_frame_alloc();
                auto receive = [&] {
                    // One packet can yield no frame or several, so frames are taken until the
                    // decoder returns an error code, which includes its ordinary request for more
                    // input.
                    while (avcodec_receive_frame(codec, frame) >= 0) {
                        ++out.frames;
                        out.width = frame->width;
                        out.height = frame->height;
                    }
                };
                while (av_read_frame(format, packet) >= 0) {
                    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                    receive();
                }
                // A null packet tells the decoder that the stream has ended, so it hands out the
                // frames it still holds back; without it the count could come out short.
                avcodec_send_packet(codec, nullptr);
                receive();
                av_frame_free(&frame);
                av_packet_free(&packet);
            }
            avcodec_free_context(&codec);
        }
    }
    avformat_close_input(&format);
    return out;
}

}  // namespace ToviSense::Testing
