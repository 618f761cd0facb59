#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Bounds on what a page may send in one message. Copying and writing a JSON
// value recurse once per level, so a deeper value is refused before it is
// built; a larger one would hold the main thread for seconds.
constexpr std::size_t kMaxPageMessageBytes = std::size_t(1) << 20;
constexpr int kMaxPageMessageDepth = 64;

// Why a message breaks the bounds, or nothing when it keeps them. One pass
// over the text, without building any value.
std::optional<std::string> page_message_overrun(std::string_view text);

// The top-level call id and command of a message, read without building its
// arguments, so that an oversized call can still be answered.
struct PageCallHeader {
  std::optional<int64_t> id;
  std::string command;
};
PageCallHeader read_call_header(std::string_view text);

}  // namespace shell
