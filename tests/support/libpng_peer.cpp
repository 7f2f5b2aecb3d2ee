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
  if (session->file.size() - session->at < count) png_error(png, "read past the end of the file");
  std::memcpy(out, session->file.data() + session->at, count);
  session->at += count;
}

void onError(png_structp png, png_const_charp message) {
  auto* session = static_cast<Session*>(png_get_error_ptr(png));
  if (session->picture.error.empty()) session->picture.error = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
  png_error(png, message);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Reader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

}  // namespace

LibpngPicture decodeWithLibpng(std::span<const uint8_t> file, bool strict) {
  const auto session = std::make_unique<Session>();
  session->file = file;
  Reader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, session.get(), onError,
                                      strict ? onWarning : ignoreWarning);
  if (reader.png == nullptr) return {false, "no memory", 0, 0, {}};
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return {false, "no memory", 0, 0, {}};
  png_structp png = reader.png;
  png_infop info = reader.info;
  if (setjmp(png_jmpbuf(png))) {
    session->picture.ok = false;
    session->picture.pixels.clear();
    return std::move(session->picture);
  }
  png_set_read_fn(png, session.get(), readBytes);
  if (strict) {
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits(png, 32767, 32767);
  }
  png_read_info(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  LibpngPicture& picture = session->picture;
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{picture.width} * 4) {
    png_error(png, "rows of other than 4 bytes a pixel");
  }
  const std::size_t rowBytes = std::size_t{picture.width} * 4;
  picture.pixels.assign(rowBytes * picture.height, 0);
  session->rows.resize(picture.height);
  // Bottom row first: libpng's first row goes last.
  for (uint32_t y = 0; y < picture.height; ++y) {
    session->rows[y] = picture.pixels.data() + (picture.height - 1 - y) * rowBytes;
  }
  png_read_image(png, session->rows.data());
  png_read_end(png, nullptr);
  picture.ok = true;
  return std::move(session->picture);
}

}  // namespace testsupport
