#include "ToviPlatform/Pictures/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ToviPlatform/System/Memory.h"

namespace ToviPlatform {

PixelRect PixelRect::intersection(const PixelRect& other) const {
    const std::int64_t left = std::max(x, other.x);
    const std::int64_t top = std::max(y, other.y);
    const std::int64_t right =
        std::min(x + std::max<std::int64_t>(width, 0), other.x + std::max<std::int64_t>(other.width, 0));
    const std::int64_t bottom =
        std::min(y + std::max<std::int64_t>(height, 0), other.y + std::max<std::int64_t>(other.height, 0));
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

namespace {

bool sizeAllowed(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    return width <= maxPicturePixels && height <= maxPicturePixels && width * height <= maxPicturePixels;
}

// Byte positions of red, green, blue, alpha in a pixel of the given order.
struct Channels {
    int r, g, b, a;
};
constexpr Channels channelsOf(PixelOrder order) {
    return order == PixelOrder::bgra ? Channels{2, 1, 0, 3} : Channels{0, 1, 2, 3};
}

// Contributions along one side, flat: output sample i takes the weights
// [start[i], start[i + 1]) of the source samples from first[i] on, in
// 1/65536 that sum to 65536.
struct Taps {
    std::vector<int> first;
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> weights;
    std::size_t widest = 0;  // the most source samples one output sample takes
    std::size_t fixed = 0;   // the count every output sample takes, when they all take the same

    [[nodiscard]] std::size_t count(int i) const {
        return start[static_cast<std::size_t>(i) + 1] - start[static_cast<std::size_t>(i)];
    }
};

// Every output sample made to take `widest` source samples, with weights of
// 0 added after (or, at the far end, before) its own: loops of one length.
void evened(Taps& taps, int from) {
    const std::size_t n = taps.widest;
    std::vector<std::uint32_t> weights;
    weights.reserve(taps.first.size() * n);
    for (std::size_t i = 0; i < taps.first.size(); ++i) {
        int& first = taps.first[i];
        const std::size_t count = taps.start[i + 1] - taps.start[i];
        const int shifted = std::min(first, from - static_cast<int>(n));
        weights.insert(weights.end(), static_cast<std::size_t>(first - shifted), 0);
        weights.insert(weights.end(), taps.weights.begin() + static_cast<std::ptrdiff_t>(taps.start[i]),
                       taps.weights.begin() + static_cast<std::ptrdiff_t>(taps.start[i + 1]));
        weights.insert(weights.end(), n - count - static_cast<std::size_t>(first - shifted), 0);
        first = shifted;
        taps.start[i] = i * n;
    }
    taps.start.back() = taps.first.size() * n;
    taps.weights = std::move(weights);
    taps.fixed = n;
}

// Contributions along one side from `from` samples to `to` samples: a box
// over the covered source span when shrinking, a tent when growing.
Taps tapsFor(int from, int to) {
    Taps taps;
    taps.first.resize(static_cast<std::size_t>(to));
    taps.start.reserve(static_cast<std::size_t>(to) + 1);
    taps.start.push_back(0);
    const double ratio = static_cast<double>(from) / to;
    std::vector<double> w;
    for (int i = 0; i < to; ++i) {
        int& first = taps.first[static_cast<std::size_t>(i)];
        w.clear();
        if (ratio >= 1) {
            const double start = i * ratio;
            const double end = start + ratio;
            first = static_cast<int>(std::floor(start));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
            for (int s = first; s <= last; ++s) {
                const double cover = std::min<double>(end, s + 1) - std::max<double>(start, s);
                w.push_back(std::max(cover, 0.0));
            }
        } else {
            const double centre = (i + 0.5) * ratio - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const double frac = centre - left;
            if (left < 0) {
                first = 0;
                w.push_back(1.0);
            } else if (left >= from - 1) {
                first = from - 1;
                w.push_back(1.0);
            } else {
                first = left;
                w.push_back(1 - frac);
                w.push_back(frac);
            }
        }
        double sum = 0;
        for (double v : w) sum += v;
        const std::size_t begin = taps.weights.size();
        std::int64_t given = 0;
        for (double v : w) {
            const auto q = static_cast<std::uint32_t>(std::lround(v / sum * 65536));
            taps.weights.push_back(q);
            given += q;
        }
        // Rounding rest goes to the largest tap so every sample sums to 1.
        const auto largest =
            std::max_element(taps.weights.begin() + static_cast<std::ptrdiff_t>(begin), taps.weights.end());
        *largest = static_cast<std::uint32_t>(static_cast<std::int64_t>(*largest) + 65536 - given);
        taps.start.push_back(taps.weights.size());
        taps.widest = std::max(taps.widest, w.size());
    }
    if (taps.widest <= 3) evened(taps, from);
    return taps;
}

// One source row resampled along its width, into values with 8 fractional
// bits. A pixel's four channels are summed together in float: a byte times a
// weight, and any sum of those for one sample, stay under 2^24, so every one
// is exact. `pixels` holds the row as floats while it is made.
using FloatLanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));

template <std::size_t fixedCount>
void scaleRowTaking(const FloatLanes* pixels, const Taps& across, IntLanes* out) {
    const std::uint32_t* w = across.weights.data();
    for (std::size_t x = 0; x < across.first.size(); ++x) {
        const FloatLanes* p = pixels + across.first[x];
        const std::size_t count = fixedCount ? fixedCount : across.count(static_cast<int>(x));
        FloatLanes sum = p[0] * static_cast<float>(w[0]);
        for (std::size_t k = 1; k < count; ++k) sum += p[k] * static_cast<float>(w[k]);
        w += count;
        out[x] = (__builtin_convertvector(sum, IntLanes) + 128) >> 8;
    }
}

void scaleRow(const std::uint8_t* source, const Taps& across, std::vector<FloatLanes>& pixels, IntLanes* out) {
    auto* values = reinterpret_cast<float*>(pixels.data());
    for (std::size_t i = 0; i < pixels.size() * 4; ++i) values[i] = source[i];
    switch (across.fixed) {
        case 1:
            return scaleRowTaking<1>(pixels.data(), across, out);
        case 2:
            return scaleRowTaking<2>(pixels.data(), across, out);
        case 3:
            return scaleRowTaking<3>(pixels.data(), across, out);
        default:
            return scaleRowTaking<0>(pixels.data(), across, out);
    }
}

// Built for processors with wider multiplies too, where the loader may pick
// one: not under ThreadSanitizer, whose runtime is not up yet when the
// loader runs the picking resolver.
#if defined(__SANITIZE_THREAD__)
#define TOVI_ALSO_FOR_AVX2
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOVI_ALSO_FOR_AVX2
#endif
#endif
#ifndef TOVI_ALSO_FOR_AVX2
#define TOVI_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#endif

// sums[i] += values[i] × weight: the vertical pass's one loop.
TOVI_ALSO_FOR_AVX2 void addWeighted(std::uint32_t* sums, const std::uint32_t* values, std::uint32_t weight,
                                    std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sums[i] += values[i] * weight;
}

}  // namespace

PixelBytes::Block::Block(std::size_t size) : size(size), bytes(takeLargeBlock(size)), mapped(bytes != nullptr) {
    if (!bytes) bytes = new std::uint8_t[size];
}

PixelBytes::Block::~Block() {
    if (mapped)
        giveLargeBlockBack(bytes, size);
    else
        delete[] bytes;
}

Picture::Picture(std::int64_t width, std::int64_t height, Colour fill, PixelOrder order) : order_(order) {
    if (!sizeAllowed(width, height)) throw std::length_error("picture size out of range");
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    bytes_ = PixelBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    this->fill(bounds(), fill);
}

Colour Picture::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    const Channels c = channelsOf(order_);
    return {p[c.r], p[c.g], p[c.b], p[c.a]};
}

void Picture::setPixel(int x, int y, Colour colour) {
    std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    const Channels c = channelsOf(order_);
    p[c.r] = colour.red;
    p[c.g] = colour.green;
    p[c.b] = colour.blue;
    p[c.a] = colour.alpha;
}

Picture Picture::inOrder(PixelOrder order) const {
    Picture out = *this;
    if (order == order_) return out;
    out.order_ = order;
    // Both orders differ only by swapping bytes 0 and 2.
    std::uint8_t* bytes = out.bytes_.data();
    for (std::size_t i = 0; i < out.bytes_.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
    return out;
}

std::optional<Picture> Picture::cropped(const PixelRect& rect) const {
    const PixelRect part = rect.intersection(bounds());
    if (part.empty()) return std::nullopt;
    Picture out(part.width, part.height, Colour{}, order_);
    for (std::int64_t y = 0; y < part.height; ++y) {
        std::memcpy(out.row(static_cast<int>(y)), row(static_cast<int>(part.y + y)) + part.x * 4,
                    static_cast<std::size_t>(part.width) * 4);
    }
    return out;
}

std::optional<Picture> Picture::scaled(std::int64_t width, std::int64_t height) const {
    if (empty() || width < 1 || height < 1 || !sizeAllowed(width, height)) return std::nullopt;
    if (width == width_ && height == height_) return *this;
    const int outW = static_cast<int>(width);
    const int outH = static_cast<int>(height);
    if (width_ == 2 * outW && height_ == 2 * outH) return halved();
    const Taps across = tapsFor(width_, outW);
    const Taps down = tapsFor(height_, outH);

    // Along the width first, into values with 8 fractional bits, then down.
    // The weights of a sample sum to 65536, so the vertical sums fit 32 bits.
    // Source rows are resampled once each, into a ring that holds those one
    // output row takes: the rows taken only move down.
    const auto columns = static_cast<std::size_t>(outW);
    const std::size_t ringRows = down.widest;
    std::vector<IntLanes> ring(ringRows * columns);
    std::vector<int> held(ringRows, -1);  // the source row in each slot
    std::vector<std::uint32_t> sums(columns * 4);
    std::vector<FloatLanes> pixels(static_cast<std::size_t>(width_));
    Picture out = unfilled(outW, outH, order_);
    for (int y = 0; y < outH; ++y) {
        const auto at = static_cast<std::size_t>(y);
        std::fill(sums.begin(), sums.end(), 1u << 23);
        const std::uint32_t* weights = down.weights.data() + down.start[at];
        for (std::size_t k = 0; k < down.count(y); ++k) {
            if (weights[k] == 0) continue;
            const int source = down.first[at] + static_cast<int>(k);
            const std::size_t slot = static_cast<std::size_t>(source) % ringRows;
            IntLanes* resampled = ring.data() + slot * columns;
            if (held[slot] != source) {
                scaleRow(row(source), across, pixels, resampled);
                held[slot] = source;
            }
            addWeighted(sums.data(), reinterpret_cast<const std::uint32_t*>(resampled), weights[k], sums.size());
        }
        std::uint8_t* dst = out.row(y);
        for (std::size_t i = 0; i < sums.size(); ++i) dst[i] = static_cast<std::uint8_t>(sums[i] >> 24);
    }
    return out;
}

Picture Picture::unfilled(int width, int height, PixelOrder order) {
    Picture out;
    out.width_ = width;
    out.height_ = height;
    out.order_ = order;
    out.bytes_ = PixelBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return out;
}

// The general filter's exact result for a half (each tap 1/2 along both
// sides: (sum + 2) / 4), in one pass with nothing in between.
Picture Picture::halved() const {
    Picture out = unfilled(width_ / 2, height_ / 2, order_);
    const std::size_t outStride = out.stride();
    std::uint8_t* dst = out.bytes_.data();
    for (int y = 0; y < out.height_; ++y, dst += outStride) {
        const std::uint8_t* top = row(2 * y);
        const std::uint8_t* bottom = row(2 * y + 1);
        for (std::size_t i = 0; i < outStride; i += 4, top += 8, bottom += 8)
            for (int c = 0; c < 4; ++c)
                dst[i + c] = static_cast<std::uint8_t>((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) >> 2);
    }
    return out;
}

void Picture::fill(const PixelRect& rect, Colour colour) {
    const PixelRect part = rect.intersection(bounds());
    if (part.empty()) return;
    const Channels c = channelsOf(order_);
    std::uint8_t px[4];
    px[c.r] = colour.red;
    px[c.g] = colour.green;
    px[c.b] = colour.blue;
    px[c.a] = colour.alpha;
    // The first row pixel by pixel, the others copied from it.
    const std::size_t rowBytes = static_cast<std::size_t>(part.width) * 4;
    std::uint8_t* first = row(static_cast<int>(part.y)) + part.x * 4;
    for (std::int64_t x = 0; x < part.width; ++x) std::memcpy(first + x * 4, px, 4);
    for (std::int64_t y = part.y + 1; y < part.y + part.height; ++y) {
        std::memcpy(row(static_cast<int>(y)) + part.x * 4, first, rowBytes);
    }
}

std::vector<std::uint8_t> Picture::grey() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    const Channels c = channelsOf(order_);
    const std::uint8_t* p = bytes_.data();
    for (std::size_t i = 0; i < out.size(); ++i, p += 4) {
        out[i] = static_cast<std::uint8_t>((77 * p[c.r] + 150 * p[c.g] + 29 * p[c.b]) >> 8);
    }
    return out;
}

std::int64_t Picture::differingPixels(const Picture& other, int tolerance) const {
    if (other.width_ != width_ || other.height_ != height_) return -1;
    const Channels a = channelsOf(order_);
    const Channels b = channelsOf(other.order_);
    std::int64_t count = 0;
    const std::uint8_t* p = bytes_.data();
    const std::uint8_t* q = other.bytes_.data();
    for (std::size_t i = 0; i < bytes_.size(); i += 4) {
        const bool differs =
            std::abs(p[i + a.r] - q[i + b.r]) > tolerance || std::abs(p[i + a.g] - q[i + b.g]) > tolerance ||
            std::abs(p[i + a.b] - q[i + b.b]) > tolerance || std::abs(p[i + a.a] - q[i + b.a]) > tolerance;
        if (differs) ++count;
    }
    return count;
}

}  // namespace ToviPlatform
