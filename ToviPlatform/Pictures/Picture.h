#pragma once
// Pictures in memory: 8 bits per channel, four channels, rows top-down with
// no padding (stride = width × 4). Alpha is straight; screenshots are opaque.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ToviPlatform {

// The order of the four bytes of a pixel in memory. bgra is cairo's 32-bit
// layout on a little-endian machine (alpha in the high byte of a word).
enum class PixelOrder { bgra, rgba };

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Colour&) const = default;
    static constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    static constexpr Colour black() { return {0, 0, 0, 255}; }
    static constexpr Colour white() { return {255, 255, 255, 255}; }
};

// A rectangle of whole pixels, top-left origin.
struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const PixelRect&) const = default;
    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    // The common part; an empty rectangle when they do not overlap.
    [[nodiscard]] PixelRect intersection(const PixelRect& other) const;
};

// Decoders refuse pictures with more pixels than this (a 16K × 4K screen fits).
inline constexpr std::int64_t maxPicturePixels = 64'000'000;

// A picture's bytes, left uninitialised when made (every constructor fills
// them itself); copied and compared whole.
class PixelBytes {
public:
    PixelBytes() = default;
    explicit PixelBytes(std::size_t size) : bytes_(size == 0 ? nullptr : new std::uint8_t[size]), size_(size) {}
    PixelBytes(const PixelBytes& other) : PixelBytes(other.size_) {
        if (size_ != 0) std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }
    PixelBytes(PixelBytes&& other) noexcept : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    PixelBytes& operator=(const PixelBytes& other) {
        if (this != &other) *this = PixelBytes(other);
        return *this;
    }
    PixelBytes& operator=(PixelBytes&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    std::uint8_t* data() { return bytes_.get(); }
    [[nodiscard]] const std::uint8_t* data() const { return bytes_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }

    bool operator==(const PixelBytes& other) const {
        return size_ == other.size_ && (size_ == 0 || std::memcmp(bytes_.get(), other.bytes_.get(), size_) == 0);
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

class Picture {
public:
    Picture() = default;  // 0 × 0
    // Throws std::length_error when a side is negative or the pixel count exceeds maxPicturePixels.
    Picture(std::int64_t width, std::int64_t height, Colour fill = Colour::black(),
            PixelOrder order = PixelOrder::bgra);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] PixelOrder order() const { return order_; }
    [[nodiscard]] bool empty() const { return width_ == 0 || height_ == 0; }
    [[nodiscard]] std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }
    [[nodiscard]] PixelRect bounds() const { return {0, 0, width_, height_}; }

    std::uint8_t* data() { return bytes_.data(); }
    [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* row(int y) { return bytes_.data() + stride() * static_cast<std::size_t>(y); }
    [[nodiscard]] const std::uint8_t* row(int y) const {
        return bytes_.data() + stride() * static_cast<std::size_t>(y);
    }

    // Pixel access; (x, y) must lie inside.
    [[nodiscard]] Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour colour);

    bool operator==(const Picture&) const = default;

    // The same pixels with the other byte order.
    [[nodiscard]] Picture inOrder(PixelOrder order) const;
    // The part inside `rect`, clipped to the picture; nothing when that part is empty.
    [[nodiscard]] std::optional<Picture> cropped(const PixelRect& rect) const;
    // Resampled to width × height: area averaging along a side that shrinks,
    // linear interpolation along one that grows. Nothing for an empty picture
    // or a target side under 1 (or too many pixels).
    [[nodiscard]] std::optional<Picture> scaled(std::int64_t width, std::int64_t height) const;
    // Paints the rectangle (clipped to the picture) with the colour.
    void fill(const PixelRect& rect, Colour colour);
    // One byte per pixel, rows top-down: (77 R + 150 G + 29 B) >> 8.
    [[nodiscard]] std::vector<std::uint8_t> grey() const;
    // The number of pixels whose channels differ from `other`'s by more than
    // `tolerance` in any channel; -1 when the sizes differ.
    [[nodiscard]] std::int64_t differingPixels(const Picture& other, int tolerance = 0) const;

private:
    int width_ = 0;
    int height_ = 0;
    PixelOrder order_ = PixelOrder::bgra;
    PixelBytes bytes_;
};

// A picture that could not be decoded (or encoded): what went wrong.
struct PictureError {
    std::string reason;
    bool operator==(const PictureError&) const = default;
};

// What a decoder gives: the picture, or why there is none.
using DecodedPicture = std::variant<Picture, PictureError>;

}  // namespace ToviPlatform
