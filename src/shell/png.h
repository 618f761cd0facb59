#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/result.h"
#include "shell/types.h"

namespace shell {

// Decodes a PNG image into 8-bit RGBA pixels.
Result<Image> decode_png(const uint8_t* data, std::size_t size);

}  // namespace shell
