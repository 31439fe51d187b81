#pragma once
// Pictures in memory: 8 bits per channel, four channels, rows top-down with
// no padding (stride = width × 4). Alpha is straight; screenshots are opaque.
#include <atomic>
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
// them itself). Copies share one block until one of them is written: the
// mutable accessors first make the block their own. A pointer they gave
// stays this copy's only until the next copy of it is made.
class PixelBytes {
public:
    PixelBytes() = default;
    explicit PixelBytes(std::size_t size) : block_(size == 0 ? nullptr : new Block(size)), size_(size) {}
    PixelBytes(const PixelBytes& other) noexcept : block_(other.block_), size_(other.size_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    PixelBytes(PixelBytes&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    PixelBytes& operator=(const PixelBytes& other) noexcept {
        if (this != &other) *this = PixelBytes(other);
        return *this;
    }
    PixelBytes& operator=(PixelBytes&& other) noexcept {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~PixelBytes() { release(); }

    std::uint8_t* data() {
        own();
        return block_ ? block_->bytes : nullptr;
    }
    [[nodiscard]] const std::uint8_t* data() const { return block_ ? block_->bytes : nullptr; }
    [[nodiscard]] std::size_t size() const { return size_; }

    bool operator==(const PixelBytes& other) const {
        return size_ == other.size_ &&
               (size_ == 0 || block_ == other.block_ || std::memcmp(data(), other.data(), size_) == 0);
    }

private:
    struct Block {
        explicit Block(std::size_t size);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        std::atomic<std::size_t> refs{1};
        std::size_t size;
        std::uint8_t* bytes;
        bool mapped;  // by takeLargeBlock, not new[]
    };

    // The acquire pairs with the other owners' releases: what they read of
    // the block is done before this copy writes it.
    void own() {
        if (!block_ || block_->refs.load(std::memory_order_acquire) == 1) return;
        auto* copy = new Block(size_);
        std::memcpy(copy->bytes, block_->bytes, size_);
        release();
        block_ = copy;
    }
    void release() noexcept {
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
        block_ = nullptr;
    }

    Block* block_ = nullptr;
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
    // A picture whose bytes the caller fills, every one.
    [[nodiscard]] static Picture unfilled(int width, int height, PixelOrder order);
    [[nodiscard]] Picture halved() const;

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
