/*
 * Decodes and encodes PNG images in memory through libpng. Callbacks replace file access:
 * readBytes serves the input span and appendBytes collects the output. libpng reports errors by
 * longjmp, so each function sets its return point before the calls that read or write the image,
 * and keeps its results on the heap. Decoded pictures come out bottom row first, while the encoder
 * takes its rows top first.
 */
#include "tests/support/libpng_peer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace testsupport {
namespace {

// Everything that lives across libpng's longjmp, kept off the stack frame that setjmp saves.
struct Session {
  std::span<const uint8_t> file;
  std::size_t at = 0;
  LibpngPicture picture;
  std::vector<png_bytep> rows;
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* session = static_cast<Session*>(png_get_io_ptr(png));
  // at never passes the file's size, so the subtraction cannot wrap, as at + count could.
  // png_error does not return, so the copy below runs only when the bytes are there.
  if (session->file.size() - session->at < count) png_error(png, "read past the end of the file");
  std::memcpy(out, session->file.data() + session->at, count);
  session->at += count;
}

void onError(png_structp png, png_const_charp message) {
  auto* session = static_cast<Session*>(png_get_error_ptr(png));
  // Keeps the first message. libpng requires that an error handler not return, hence the jump back
  // to the setjmp in decodeWithLibpng.
  if (session->picture.error.empty()) session->picture.error = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
  png_error(png, message);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Frees the libpng structures on every return of decodeWithLibpng, the one after a longjmp
// included. It is declared after the session there, so it goes first, while the session that
// libpng points to still lives.
struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;  // the chunks after the image data: libpng checks them only with one
  ~Reader() {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr,
                            end != nullptr ? &end : nullptr);
  }
};

}  // namespace

LibpngPicture decodeWithLibpng(std::span<const uint8_t> file, bool strict, LibpngForm form) {
  const auto session = std::make_unique<Session>();
  session->file = file;
  Reader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, session.get(), onError,
                                      strict ? onWarning : ignoreWarning);
  if (reader.png == nullptr) return {false, "no memory", 0, 0, {}, 0};
  reader.info = png_create_info_struct(reader.png);
  reader.end = png_create_info_struct(reader.png);
  if (reader.info == nullptr || reader.end == nullptr) return {false, "no memory", 0, 0, {}, 0};
  png_structp png = reader.png;
  png_infop info = reader.info;
  png_infop end = reader.end;
  // Any libpng error below lands here with a nonzero value. The picture keeps its message and any
  // sides already read, but no half-decoded pixels.
  if (setjmp(png_jmpbuf(png))) {
    session->picture.ok = false;
    session->picture.pixels.clear();
    return std::move(session->picture);
  }
  png_set_read_fn(png, session.get(), readBytes);
  if (strict) {
    // Strict reading fails on a bad checksum in critical and ancillary chunks alike, on errors
    // libpng would otherwise tolerate, and on sides over 32767.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits(png, 32767, 32767);
  }
  png_read_info(png, info);
  const std::size_t pixelBytes = form == LibpngForm::colors ? 4 : 1;
  if (form == LibpngForm::colors) {
    // Together these bring every colour type and depth to 8-bit blue, green, red, alpha, with
    // alpha 0xFF where the file has none. They must be set before png_read_update_info, which
    // works out the new row size.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
  } else {
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) png_error(png, "no palette");
    // Indices of 1, 2 or 4 bits are spread to one a byte, with their values unchanged.
    png_set_packing(png);
  }
  // Lets png_read_image combine the passes of an interlaced file into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  LibpngPicture& picture = session->picture;
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  // A true-colour file may carry a palette as well, so this is asked in both forms.
  if (png_get_PLTE(png, info, &palette, &entries) != 0) {
    picture.paletteEntries = static_cast<uint32_t>(entries);
  }
  const std::size_t rowBytes = std::size_t{picture.width} * pixelBytes;
  // The row pointers below are rowBytes apart; if libpng wrote longer rows, they would run into
  // each other and past the buffer.
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "rows of another size");
  picture.pixels.assign(rowBytes * picture.height, 0);
  session->rows.resize(picture.height);
  // Bottom row first: libpng's first row goes last.
  for (uint32_t y = 0; y < picture.height; ++y) {
    // With height 3, libpng's row 0 goes to row 2 of the buffer.
    session->rows[y] = picture.pixels.data() + (picture.height - 1 - y) * rowBytes;
  }
  png_read_image(png, session->rows.data());
  // Reads the chunks after the image data, so an error there still fails the picture; ok is set
  // only afterwards.
  png_read_end(png, end);
  picture.ok = true;
  return std::move(session->picture);
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// Memory needs no flush, but a null callback would make libpng use its own, which expects a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> encodeWithLibpng(uint32_t width, uint32_t height,
                                      std::span<const uint8_t> rgba) {
  const auto out = std::make_unique<std::vector<uint8_t>>();
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    // libpng's row type is not const, though writing only reads the rows.
    rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  // A null info also covers a null png, so setjmp is reached only with a valid structure. Both
  // failures, and any later libpng error, give an empty result.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, out.get(), appendBytes, flushNothing);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(*out);
}

}  // namespace testsupport
