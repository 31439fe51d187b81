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

// One output sample's contributions: source indices [first, first + weights.size())
// with weights in 1/65536 that sum to 65536.
struct Taps {
    int first = 0;
    std::vector<std::int32_t> weights;
};

// Contributions along one side from `from` samples to `to` samples: a box
// over the covered source span when shrinking, a tent when growing.
std::vector<Taps> tapsFor(int from, int to) {
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        Taps& t = taps[static_cast<std::size_t>(i)];
        std::vector<double> w;
        if (ratio >= 1) {
            const double start = i * ratio;
            const double end = start + ratio;
            const int first = static_cast<int>(std::floor(start));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
            t.first = first;
            for (int s = first; s <= last; ++s) {
                const double cover = std::min<double>(end, s + 1) - std::max<double>(start, s);
                w.push_back(std::max(cover, 0.0));
            }
        } else {
            const double centre = (i + 0.5) * ratio - 0.5;
            int left = static_cast<int>(std::floor(centre));
            const double frac = centre - left;
            if (left < 0) {
                t.first = 0;
                w = {1.0};
            } else if (left >= from - 1) {
                t.first = from - 1;
                w = {1.0};
            } else {
                t.first = left;
                w = {1 - frac, frac};
            }
        }
        double sum = 0;
        for (double v : w) sum += v;
        std::int32_t given = 0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            const auto q = static_cast<std::int32_t>(std::lround(w[k] / sum * 65536));
            t.weights.push_back(q);
            given += q;
        }
        // Rounding rest goes to the largest tap so every sample sums to 1.
        const auto largest = std::max_element(t.weights.begin(), t.weights.end());
        *largest += 65536 - given;
    }
    return taps;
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
    const std::vector<Taps> across = tapsFor(width_, outW);
    const std::vector<Taps> down = tapsFor(height_, outH);

    // Horizontal pass into values with 8 fractional bits, then vertical. The
    // weights of a sample sum to 65536, so the vertical sums fit 32 bits.
    const std::size_t midStride = static_cast<std::size_t>(outW) * 4;
    std::vector<std::uint16_t> mid(midStride * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = row(y);
        std::uint16_t* dst = mid.data() + static_cast<std::size_t>(y) * midStride;
        for (int x = 0; x < outW; ++x) {
            const Taps& t = across[static_cast<std::size_t>(x)];
            std::uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            const std::uint8_t* p = src + static_cast<std::size_t>(t.first) * 4;
            for (std::int32_t w : t.weights) {
                const auto u = static_cast<std::uint32_t>(w);
                a0 += p[0] * u;
                a1 += p[1] * u;
                a2 += p[2] * u;
                a3 += p[3] * u;
                p += 4;
            }
            dst[0] = static_cast<std::uint16_t>((a0 + 128) >> 8);
            dst[1] = static_cast<std::uint16_t>((a1 + 128) >> 8);
            dst[2] = static_cast<std::uint16_t>((a2 + 128) >> 8);
            dst[3] = static_cast<std::uint16_t>((a3 + 128) >> 8);
            dst += 4;
        }
    }
    Picture out(outW, outH, Colour{}, order_);
    std::vector<std::uint32_t> acc(midStride);
    for (int y = 0; y < outH; ++y) {
        const Taps& t = down[static_cast<std::size_t>(y)];
        std::fill(acc.begin(), acc.end(), 1u << 23);
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const std::uint16_t* src = mid.data() + (static_cast<std::size_t>(t.first) + k) * midStride;
            const auto w = static_cast<std::uint32_t>(t.weights[k]);
            std::uint32_t* a = acc.data();
            for (std::size_t i = 0; i < midStride; ++i) a[i] += src[i] * w;
        }
        std::uint8_t* dst = out.row(y);
        for (std::size_t i = 0; i < midStride; ++i) dst[i] = static_cast<std::uint8_t>(acc[i] >> 24);
    }
    return out;
}

// The general filter's exact result for a half (each tap 1/2 along both
// sides: (sum + 2) / 4), in one pass with nothing in between.
Picture Picture::halved() const {
    Picture out;
    out.width_ = width_ / 2;
    out.height_ = height_ / 2;
    out.order_ = order_;
    out.bytes_ = PixelBytes(static_cast<std::size_t>(out.width_) * static_cast<std::size_t>(out.height_) * 4);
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
