/*
 * Serves the pages' embedded files. A request path loses its query and fragment, is matched
 * against the asset table, and the matching Brotli stream is decompressed and paired with a MIME
 * type chosen from the file's suffix.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <memory>

namespace shell {

// Suffixes are compared case-sensitively, so "/logo.PNG" falls through to
// application/octet-stream; ".mjs" modules are served as JavaScript, like ".js".
std::string mime_type_for(std::string_view path) {
  auto ends_with = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".json")) return "application/json";
  if (ends_with(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(const uint8_t* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return error("out of memory for the Brotli decoder");
  std::string out;
  size_t available_in = size;
  const uint8_t* next_in = data;
  uint8_t buffer[16384];
  // Each pass hands the decoder a fresh 16 KiB buffer and appends what it wrote. A stream decoding
  // to 40 KiB takes three passes, such as 16, 16 and 8 KiB, the first two ending in
  // NEEDS_MORE_OUTPUT.
  for (;;) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    BrotliDecoderResult rc =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return error("trailing bytes after the Brotli stream");
      return out;
    }
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was handed over at the start, so a decoder still asking for input means the stream
    // stops early.
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return error("truncated Brotli stream");
    return error(std::string("corrupt Brotli stream: ") +
                 BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  // "/app.js?v=2#top" becomes "/app.js"; an empty path or "/" then stands for "/index.html".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  // The scan is linear, and the first entry with an equal path is served.
  for (std::size_t i = 0; i < table.count; ++i) {
    const Asset& entry = table.entries[i];
    if (entry.path != path) continue;
    auto body = brotli_decompress(entry.data, entry.size);
    if (!body) return error("asset " + std::string(path) + ": " + body.error().message);
    return ServedAsset{std::move(body).value(), mime_type_for(path)};
  }
  return error("asset not found: " + std::string(path));
}

}  // namespace shell
