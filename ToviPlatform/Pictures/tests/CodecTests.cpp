/*
 * Checks the JPEG and PNG codecs by encoding generated pictures, decoding them again and comparing
 * pixels. JPEG comparisons allow a tolerance because it is lossy, while PNG must return the exact
 * picture. Both must give a PictureError for damaged or oversized input. PNG files are also
 * assembled chunk by chunk with zlib, so the decoder meets formats and faults that its own encoder
 * is not asked for.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <variant>

#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviPlatform/Pictures/PngCodec.h"

namespace ToviPlatform {
namespace {

// Soft shapes: JPEG keeps them within a few levels.
Picture sample(int width, int height) {
    Picture p(width, height, Colour::white());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises with x and green with y, while blue stays fixed. The division by the width
            // keeps the ramp below 255: with 64 columns the last one gets 63 * 255 / 64 = 251.
            p.setPixel(x, y,
                       Colour::rgb(static_cast<std::uint8_t>(x * 255 / width),
                                   static_cast<std::uint8_t>(y * 255 / height), 128));
        }
    }
    return p;
}

// An error is recorded as a failure without stopping the test. The empty picture returned then
// fails the caller's size assertion, before any pixel is read.
Picture decoded(const DecodedPicture& result) {
    if (const auto* error = std::get_if<PictureError>(&result)) ADD_FAILURE() << error->reason;
    const auto* picture = std::get_if<Picture>(&result);
    return picture ? *picture : Picture();
}

TEST(JpegCodecTest, RoundTripStaysCloseInBothOrders) {
    const Picture original = sample(64, 48);
    const auto jpeg = Jpeg::encode(original, 0.9);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->substr(0, 3), std::string("\xFF\xD8\xFF"));
    const Picture back = decoded(Jpeg::decode(*jpeg));
    ASSERT_EQ(back.width(), 64);
    ASSERT_EQ(back.height(), 48);
    // At most 3072 / 50 = 61 pixels, about two percent, may differ by more than 12 levels in a
    // channel.
    EXPECT_LE(back.differingPixels(original, 12), 64 * 48 / 50);
    const Picture rgba = decoded(Jpeg::decode(*jpeg, PixelOrder::rgba));
    EXPECT_EQ(rgba.order(), PixelOrder::rgba);
    EXPECT_EQ(rgba.differingPixels(back), 0);
    // An rgba picture encodes to the same picture.
    EXPECT_EQ(Jpeg::encode(original.inOrder(PixelOrder::rgba), 0.9), jpeg);
}

TEST(JpegCodecTest, AReducedDecodeTakesTheSmallestReductionThatKeepsTheEdge) {
    const auto jpeg = Jpeg::encode(sample(1280, 800), 0.9);
    ASSERT_TRUE(jpeg);
    struct Case {
        std::int64_t minEdge;
        int width, height;
    };
    // Sizes go in eighths of the original, and minEdge is held against the longer side. For 1000,
    // 6/8 gives 960, which is too small, so 7/8 gives 1120 × 700. A minEdge of 1 stops at 1/8, and
    // 5000 exceeds the original, which is then kept whole.
    for (const Case c : {Case{320, 320, 200}, Case{300, 320, 200}, Case{160, 160, 100}, Case{1, 160, 100},
                         Case{1000, 1120, 700}, Case{5000, 1280, 800}}) {
        const Picture reduced = decoded(Jpeg::decodeReduced(*jpeg, c.minEdge));
        EXPECT_EQ(reduced.width(), c.width) << c.minEdge;
        EXPECT_EQ(reduced.height(), c.height) << c.minEdge;
    }
    // The reduction still shows the picture: its corners keep their colours.
    const Picture whole = decoded(Jpeg::decode(*jpeg));
    const Picture small = decoded(Jpeg::decodeReduced(*jpeg, 320));
    EXPECT_LE(small.scaled(1280, 800)->differingPixels(whole, 24), 1280 * 800 / 50);
}

TEST(JpegCodecTest, QualityIsClampedAndOrdersSize) {
    Picture noisy(80, 80);
    std::uint32_t seed = 7;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            // The fixed seed gives the same noise on each run, and unsigned overflow simply wraps.
            // Noise compresses badly, so the quality setting shows clearly in the size.
            seed = seed * 1103515245 + 12345;
            noisy.setPixel(x, y, Colour::rgb(seed >> 24, seed >> 16, seed >> 8));
        }
    }
    const auto low = Jpeg::encode(noisy, 0.1);
    const auto high = Jpeg::encode(noisy, 0.95);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    EXPECT_EQ(Jpeg::encode(noisy, -3), Jpeg::encode(noisy, 0));
    EXPECT_EQ(Jpeg::encode(noisy, 7), Jpeg::encode(noisy, 1));
    // NaN fails every ordered comparison, so a plain range clamp may let it through; the encoder
    // must still give a result.
    EXPECT_TRUE(Jpeg::encode(noisy, std::nan("")));
    EXPECT_FALSE(Jpeg::encode(Picture(), 0.7));
}

TEST(JpegCodecTest, BadDataIsAnErrorValue) {
    const auto jpeg = Jpeg::encode(sample(32, 32), 0.7);
    ASSERT_TRUE(jpeg);
    std::string hugeHeader = *jpeg;
    // Height and width of the SOF0 segment set to 65000 × 65000.
    const auto sof = hugeHeader.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    hugeHeader[sof + 5] = static_cast<char>(0xFD);
    hugeHeader[sof + 6] = static_cast<char>(0xE8);
    hugeHeader[sof + 7] = static_cast<char>(0xFD);
    hugeHeader[sof + 8] = static_cast<char>(0xE8);
    const std::string inputs[] = {"", "not a jpeg", jpeg->substr(0, 4), std::string("\xFF\xD8\xFF\xC0", 4), hugeHeader};
    for (const std::string& input : inputs) {
        EXPECT_TRUE(std::holds_alternative<PictureError>(Jpeg::decode(input))) << input.size();
    }
    // A file cut short still decodes (the missing part is grey), as other readers show it.
    const auto cut = Jpeg::decode(jpeg->substr(0, jpeg->size() * 2 / 3));
    if (const auto* p = std::get_if<Picture>(&cut)) {
        EXPECT_EQ(p->width(), 32);
    }
}

// A PNG written by hand (zlib + CRC), independent of libpng's writer.
std::string chunk(const std::string& type, const std::string& data) {
    // A chunk is length, type, data and CRC, with big-endian numbers. The length counts the data
    // alone, but the CRC covers the type as well.
    std::string out;
    const auto n = static_cast<std::uint32_t>(data.size());
    out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    const std::string body = type + data;
    out += body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    out += {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
            static_cast<char>(crc)};
    return out;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Each row in rawRows must bring its own filter byte. The rows are not checked against the width
// and height, which lets a test build a mismatched file. extra lands between IHDR and IDAT, where
// a palette has to be.
std::string handMadePng(std::uint32_t width, std::uint32_t height, char bitDepth, char colourType,
                        const std::string& rawRows, const std::string& extra = "") {
    std::string ihdr = be32(width) + be32(height);
    // The three zeros select deflate, the standard filter method and no interlacing.
    ihdr += {bitDepth, colourType, 0, 0, 0};
    // compressBound gives the worst-case size; compress then stores the real one in size, and the
    // buffer is trimmed to it.
    uLongf size = compressBound(static_cast<uLong>(rawRows.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(rawRows.data()),
             static_cast<uLong>(rawRows.size()));
    z.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + extra + chunk("IDAT", z) + chunk("IEND", "");
}

TEST(PngCodecTest, DecodesHandMadeGreyPaletteAndSixteenBitPictures) {
    // 2 × 1 grey: rows start with filter byte 0.
    const Picture grey = decoded(Png::decode(handMadePng(2, 1, 8, 0, std::string("\0\x10\xF0", 3))));
    ASSERT_EQ(grey.width(), 2);
    EXPECT_EQ(grey.pixel(0, 0), Colour::rgb(0x10, 0x10, 0x10));
    EXPECT_EQ(grey.pixel(1, 0), Colour::rgb(0xF0, 0xF0, 0xF0));
    // 2 × 1 palette of red and blue.
    const std::string plte = chunk("PLTE", std::string("\xFF\0\0\0\0\xFF", 6));
    // The row holds index 1, then 0, so blue comes first, the reverse of the palette's order.
    const Picture palette = decoded(Png::decode(handMadePng(2, 1, 8, 3, std::string("\0\x01\x00", 3), plte)));
    ASSERT_EQ(palette.width(), 2);
    EXPECT_EQ(palette.pixel(0, 0), Colour::rgb(0, 0, 255));
    EXPECT_EQ(palette.pixel(1, 0), Colour::rgb(255, 0, 0));
    // 1 × 1 RGB at 16 bits.
    const Picture deep = decoded(Png::decode(handMadePng(1, 1, 16, 2, std::string("\0\xFF\xFF\x00\x00\x80\x00", 7))));
    ASSERT_EQ(deep.width(), 1);
    EXPECT_EQ(deep.pixel(0, 0).red, 255);
    EXPECT_EQ(deep.pixel(0, 0).green, 0);
    // 0x8000 falls between 127 and 128 on the 8-bit scale, so either rounding passes.
    EXPECT_NEAR(deep.pixel(0, 0).blue, 128, 1);
}

TEST(PngCodecTest, RoundTripIsExactWithAlpha) {
    Picture p = sample(33, 17);
    // A fully transparent pixel keeps its colour only if alpha stays straight; premultiplying
    // would turn it to zeros.
    p.setPixel(3, 4, Colour{9, 8, 7, 0});
    p.setPixel(5, 6, Colour{200, 100, 50, 128});
    const auto png = Png::encode(p);
    ASSERT_TRUE(png);
    EXPECT_EQ(decoded(Png::decode(*png)), p);
    EXPECT_EQ(decoded(Png::decode(*png, PixelOrder::rgba)), p.inOrder(PixelOrder::rgba));
    EXPECT_EQ(Png::encode(p.inOrder(PixelOrder::rgba)), png);
    EXPECT_FALSE(Png::encode(Picture()));
}

TEST(PngCodecTest, BadDataIsAnErrorValue) {
    const auto png = Png::encode(sample(8, 8));
    ASSERT_TRUE(png);
    std::string badCrc = *png;
    // The CRC starts at 29: 8 signature bytes, 4 of length, 4 of type and 13 of data.
    badCrc[29] ^= 0x55;  // inside the IHDR CRC
    // The first cut ends inside IHDR; the second removes the 12-byte IEND and the tail of the
    // chunk before it.
    const std::string inputs[] = {
        "",
        "GIF89a",
        png->substr(0, 20),
        png->substr(0, png->size() - 20),
        badCrc,
        handMadePng(100'000, 100'000, 8, 6, std::string(5, '\0')),
        handMadePng(4, 4, 8, 2, std::string(3, '\0')),      // too few rows
        handMadePng(1, 1, 8, 3, std::string("\0\x07", 2)),  // palette picture without a palette
    };
    for (const std::string& input : inputs) {
        EXPECT_TRUE(std::holds_alternative<PictureError>(Png::decode(input))) << input.size();
    }
}

}  // namespace
}  // namespace ToviPlatform
