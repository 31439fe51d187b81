/*
 * Wraps a libswresample context that turns buffers of one fixed format into another. make() checks
 * both formats, sets up the context and hands it to the converter, which frees it at the end.
 * convert() takes out the first channel when the output is mono, runs the samples through the
 * context and, on the final call, appends what the filter still held. The context keeps filter
 * state between calls, so the buffers of one stream go through one converter, in order.
 */
#include "ToviVoice/Audio/PCMConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

namespace ToviVoice {
namespace {

// The P formats are planar. The choice has to agree with planes(): one pointer per channel for a
// planar format, a single one for an interleaved format.
AVSampleFormat sampleFormat(const PCMFormat& f) {
    if (f.sampleType == AudioSampleType::int16) return f.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

// The rates are cast to int in make(), so a fraction such as 44100.5 is refused rather than cut.
// Zero, NaN and infinity fail here too, which keeps the division by the input rate in convert()
// valid.
bool usable(const PCMFormat& f) {
    return std::isfinite(f.sampleRate) && f.sampleRate >= 1 && f.sampleRate <= 768000 && f.channels >= 1 &&
           f.channels <= 64 && std::floor(f.sampleRate) == f.sampleRate;
}

// The planes of a buffer as swresample takes them.
template <class Buffer>
std::vector<std::uint8_t*> planes(Buffer& buffer) {
    const auto& f = buffer.format();
    // Planar stereo gives two pointers, interleaved stereo one.
    const std::size_t count = f.interleaved ? 1 : f.channels;
    std::vector<std::uint8_t*> out(count);
    for (std::size_t c = 0; c < count; ++c)
        out[c] = f.sampleType == AudioSampleType::int16
                     ? reinterpret_cast<std::uint8_t*>(const_cast<std::int16_t*>(buffer.int16Channel(c)))
                     : reinterpret_cast<std::uint8_t*>(const_cast<float*>(buffer.floatChannel(c)));
    return out;
}

}  // namespace

std::unique_ptr<PCMConverter> PCMConverter::make(const PCMFormat& from, const PCMFormat& to) {
    if (!usable(from) || !usable(to)) return nullptr;
    // Going to one channel from several, the first channel is taken out
    // before conversion (a mix would blend the others in).
    const bool pickFirst = from.channels > 1 && to.channels == 1;
    // The context is set up for the one-plane copy that convert() makes, not for the caller's
    // buffer. Rate and sample type stay as they were.
    const PCMFormat source = pickFirst ? PCMFormat{.sampleRate = from.sampleRate,
                                                   .channels = 1,
                                                   .sampleType = from.sampleType,
                                                   .interleaved = false}
                                       : from;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, static_cast<int>(source.channels));
    av_channel_layout_default(&out, static_cast<int>(to.channels));
    SwrContext* context = nullptr;
    // The output side comes before the input side. The context keeps its own copies of the
    // layouts, so both can be released straight after.
    const int made = swr_alloc_set_opts2(&context, &out, sampleFormat(to), static_cast<int>(to.sampleRate), &in,
                                         sampleFormat(source), static_cast<int>(source.sampleRate), 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || !context) return nullptr;
    av_opt_set_int(context, "filter_size", 32, 0);  // a high-quality resampling filter
    // Options count only if set before this call. On failure no converter owns the context yet, so
    // it is freed here.
    if (swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    // Keeps `from`, not `source`: convert() compares its input with the caller's format.
    return std::unique_ptr<PCMConverter>(new PCMConverter(from, to, context));
}

PCMConverter::PCMConverter(const PCMFormat& from, const PCMFormat& to, SwrContext* context)
    : from_(from), to_(to), context_(context) {}

PCMConverter::~PCMConverter() { swr_free(&context_); }

std::optional<PCMBuffer> PCMConverter::convert(const PCMBuffer& input, bool final) {
    if (input.format() != from_) return std::nullopt;
    // For 441 frames from 44100 to 16000 this is 160 + 64 = 224. The 64 leave room for rounding
    // and for frames held back earlier.
    const auto capacity = static_cast<std::size_t>(
        to_.sampleRate / input.format().sampleRate * static_cast<double>(input.frameLength()) + 64);
    PCMBuffer output(to_, capacity);
    auto outPlanes = planes(output);
    std::optional<PCMBuffer> first;
    // The same test as pickFirst in make(). If the two differed, the context would read a layout
    // other than the one it was set up for.
    if (from_.channels > 1 && to_.channels == 1) {
        first.emplace(PCMFormat{.sampleRate = from_.sampleRate, .channels = 1, .sampleType = from_.sampleType},
                      input.frameLength());
        const std::size_t stride = input.stride();
        // Just one of the two pointers is non-null, by sample type. With six interleaved channels
        // the stride is 6, so frame 2 is read at index 12.
        for (std::size_t i = 0; i < input.frameLength(); ++i) {
            if (const auto* f = input.floatChannel(0)) first->floatChannel(0)[i] = f[i * stride];
            if (const auto* s = input.int16Channel(0)) first->int16Channel(0)[i] = s[i * stride];
        }
        first->setFrameLength(input.frameLength());
    }
    auto inPlanes = planes(first ? *first : input);
    int produced =
        swr_convert(context_, outPlanes.data(), static_cast<int>(capacity),
                    const_cast<const std::uint8_t**>(inPlanes.data()), static_cast<int>(input.frameLength()));
    if (produced < 0) return std::nullopt;
    std::size_t total = static_cast<std::size_t>(produced);
    if (final && total < capacity) {
        // What the filter holds back, into the rest of the buffer.
        PCMBuffer rest(to_, capacity - total);
        auto restPlanes = planes(rest);
        // Null input tells swresample to flush. The frames go to a buffer of their own because
        // planes() points at frame 0, not behind what is already written.
        const int drained = swr_convert(context_, restPlanes.data(), static_cast<int>(capacity - total), nullptr, 0);
        if (drained < 0) return std::nullopt;
        // Here `channels` counts planes and `width` the samples per frame in a plane. For
        // interleaved stereo with 100 frames written, the drained ones start at index 200.
        const std::size_t channels = to_.interleaved ? 1 : to_.channels;
        const std::size_t width = to_.interleaved ? to_.channels : 1;
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < static_cast<std::size_t>(drained) * width; ++i) {
                if (auto* f = output.floatChannel(c)) f[total * width + i] = rest.floatChannel(c)[i];
                if (auto* s = output.int16Channel(c)) s[total * width + i] = rest.int16Channel(c)[i];
            }
        total += static_cast<std::size_t>(drained);
    }
    output.setFrameLength(total);
    return output;
}

}  // namespace ToviVoice
