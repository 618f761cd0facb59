/*
 * Decodes a PNG held in memory into an Image of packed 8-bit RGBA rows, using libpng's simplified
 * API.
 */
#include "shell/png.h"

#include <png.h>

#include <cstring>

namespace shell {

Result<Image> decode_png(const uint8_t* data, std::size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    return error(std::string("cannot read the PNG image: ") + image.message);
  }
  // Setting the format before PNG_IMAGE_SIZE is needed: the buffer size and the conversion done by
  // the finish call both follow it.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A stride of 0 lets libpng take each row as width × 4 bytes, with no padding.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return error("cannot decode the PNG image: " + message);
  }
  return out;
}

}  // namespace shell
