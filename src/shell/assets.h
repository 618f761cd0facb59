#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/result.h"

namespace shell {

struct ServedAsset {
  std::string body;
  std::string mime_type;
};

// The MIME type a page file is served with, from its name.
std::string mime_type_for(std::string_view path);

// Looks a request path up in the embedded table ("/index.html"; a query or
// fragment is ignored; "/" means "/index.html") and decompresses the entry.
// A path that is not in the table, or an entry that does not decompress, is an error.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// Decompresses a Brotli stream (RFC 7932).
Result<std::string> brotli_decompress(const uint8_t* data, std::size_t size);

}  // namespace shell
