/*
 * Decodes PNG bytes into 8-bit four-channel pictures and encodes pictures as RGBA files. Decoding
 * settles the output layout and size from the header first, then allocates the Picture and has
 * libpng write directly into its rows. Encoding hands the rows to libpng and collects the output
 * in a string. In both directions a state struct, reached through libpng's user pointers, carries
 * the data between callbacks, and an owning struct frees the libpng structures on return.
 */
#include "ToviPlatform/Pictures/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ToviPlatform::Png {

namespace {

// Both sides use libpng's full interface: its simplified one takes 16-bit
// files as linear light and would brighten them. libpng reports errors by
// longjmp, so the functions that call it hold nothing that needs destroying.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    // Lies outside the functions that call setjmp, so the text survives the jump. Messages over
    // 159 characters are cut.
    char message[160] = {};
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // position never passes size, so the subtraction cannot wrap, whereas position + count might.
    // png_error does not return, so the copy runs only when enough bytes are left.
    if (count > state->size - state->position) png_error(png, "PNG data ends early");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "damaged PNG data");
    // libpng requires that an error handler never returns; this lands in the setjmp of the helper
    // now running.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Reads the header and sets up 8-bit four-channel output; false on an error.
bool readHeader(ReadState& state, PixelOrder order, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_set_read_fn(state.png, &state, readBytes);
    // This bounds each side only; decode checks the product of the two.
    png_set_user_limits(state.png, 1'000'000, 1'000'000);
    png_read_info(state.png, state.info);
    const int colourType = png_get_color_type(state.png, state.info);
    // Turns palettes into RGB, widens grey of under 8 bits and makes an alpha channel from tRNS
    // transparency.
    png_set_expand(state.png);
    png_set_scale_16(state.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state.png);
    // Filler is added only where no alpha will exist: neither a channel in the file nor one that
    // the expansion makes from tRNS. Plain RGB thus becomes R, G, B, 255.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(state.png, state.info, PNG_INFO_tRNS)) {
        png_set_filler(state.png, 0xFF, PNG_FILLER_AFTER);
    }
    if (order == PixelOrder::bgra) png_set_bgr(state.png);
    // The returned pass count can be ignored because png_read_image runs every pass itself.
    png_set_interlace_handling(state.png);
    // Must follow all the transformations above, so that the row size checked below describes the
    // converted output.
    png_read_update_info(state.png, state.info);
    width = png_get_image_width(state.png, state.info);
    height = png_get_image_height(state.png, state.info);
    // Picture rows are exactly width × 4 bytes, so a longer libpng row would write past them. The
    // error jumps back to the setjmp above and gives false.
    if (png_get_rowbytes(state.png, state.info) != static_cast<png_size_t>(width) * 4) {
        png_error(state.png, "unexpected PNG pixel layout");
    }
    return true;
}

bool readRows(ReadState& state, png_bytepp rows) {
    // The jump target set in readHeader died when that function returned, so a new one is needed
    // here.
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_read_image(state.png, rows);
    return true;
}

// libpng keeps the address of state from the constructor on, so an object of this type must stay
// where it was made.
struct ReadStructs {
    ReadState state;
    ReadStructs() {
        state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
        if (state.png) state.info = png_create_info_struct(state.png);
    }
    ~ReadStructs() { png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr); }
};

}  // namespace

DecodedPicture decode(std::string_view bytes, PixelOrder order) {
    if (bytes.empty()) return PictureError{"no PNG data"};
    // The length is tested first because the signature comparison reads 8 bytes.
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        return PictureError{"not a PNG picture"};
    }
    ReadStructs structs;
    ReadState& state = structs.state;
    if (!state.png || !state.info) return PictureError{"the PNG decoder could not start"};
    state.data = reinterpret_cast<const unsigned char*>(bytes.data());
    state.size = bytes.size();
    png_uint_32 width = 0, height = 0;
    if (!readHeader(state, order, width, height)) return PictureError{state.message};
    if (width == 0 || height == 0 || static_cast<std::int64_t>(width) * height > maxPicturePixels) {
        return PictureError{"PNG too large"};
    }
    Picture picture(width, height, Colour{0, 0, 0, 0}, order);
    std::vector<png_bytep> rows(height);
    // The row pointers stay valid because the picture is not copied before libpng has filled it.
    // The picture and the vector live here, not in readRows, so that a jump skips no destructor.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.row(static_cast<int>(y));
    if (!readRows(state, rows.data())) return PictureError{state.message};
    return picture;
}

namespace {

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string out;
};

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->out.append(reinterpret_cast<const char*>(data), count);
}

// The string needs no flushing, but a null callback would select libpng's default, which treats
// the user pointer as a FILE.
void flushNothing(png_structp) {}

// The message is dropped because encode reports failure only as an empty optional.
void onWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Fast settings: zlib level 2 and the "up" filter keep a screen-sized
// still well under a tenth of a second.
bool writeAll(WriteState& state, const Picture& picture, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_set_write_fn(state.png, &state, writeBytes, flushNothing);
    png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(picture.width()),
                 static_cast<png_uint_32>(picture.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(state.png, 2);
    png_set_filter(state.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(state.png, state.info);
    // Tells libpng that the rows in memory are BGRA; the file itself holds RGBA for either order.
    if (picture.order() == PixelOrder::bgra) png_set_bgr(state.png);
    png_write_image(state.png, rows);
    png_write_end(state.png, nullptr);
    return true;
}

struct WriteStructs {
    WriteState state;
    WriteStructs() {
        state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onWriteError, onWarning);
        if (state.png) state.info = png_create_info_struct(state.png);
    }
    ~WriteStructs() { png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr); }
};

}  // namespace

std::optional<std::string> encode(const Picture& picture) {
    if (picture.empty()) return std::nullopt;
    WriteStructs structs;
    if (!structs.state.png || !structs.state.info) return std::nullopt;
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height()));
    // libpng's signature wants mutable rows, but it copies each row before transforming it, so the
    // picture is unchanged.
    for (int y = 0; y < picture.height(); ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.row(y));
    if (!writeAll(structs.state, picture, rows.data())) return std::nullopt;
    // A member of a local is not moved implicitly, so without std::move the whole file would be
    // copied.
    return std::move(structs.state.out);
}

}  // namespace ToviPlatform::Png
