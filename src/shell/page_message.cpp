/*
 * Checks a page's message text and reads its call header without building the whole document.
 * page_message_overrun scans the raw characters for size and bracket depth, skipping string
 * contents and their escapes. read_call_header runs a SAX parse whose reader keeps only the outer
 * object's "id" and "cmd" members. It stops at the first nested value or at the end of that
 * object.
 */
#include "shell/page_message.h"

#include "shell/json.h"

namespace shell {
namespace {

// Reads only the members of the outermost object and stops at the first
// nested value, so no argument is ever built.
class HeaderReader : public nlohmann::json_sax<Json> {
 public:
  explicit HeaderReader(PageCallHeader& header) : m_header(header) {}

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t value) override {
    if (m_key == "id") m_header.id = value;
    return scalar();
  }
  bool number_unsigned(number_unsigned_t value) override {
    // An unsigned value above INT64_MAX is ignored rather than wrapped to a negative id.
    if (m_key == "id" && value <= uint64_t(INT64_MAX)) m_header.id = int64_t(value);
    return scalar();
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (m_key == "cmd") m_header.command = value;
    return scalar();
  }
  bool binary(binary_t&) override { return scalar(); }
  // Only the outermost object continues the parse; a nested object, or a document that is an
  // array, stops it.
  bool start_object(std::size_t) override { return ++m_depth == 1; }
  bool key(string_t& value) override {
    m_key = value;
    return true;
  }
  // The end of the outer object is the end of anything to read, so the parse stops there.
  bool end_object() override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Scalars directly in the outer object keep the parse going; a document that is a bare scalar
  // has depth 0 and stops at once.
  bool scalar() { return m_depth == 1; }

  PageCallHeader& m_header;
  int m_depth = 0;
  std::string m_key;
};

}  // namespace

std::optional<std::string> page_message_overrun(std::string_view text) {
  // Shifting by 20 divides by 1,048,576, so the message names the limit in whole MiB.
  if (text.size() > kMaxPageMessageBytes) return "larger than " + std::to_string(kMaxPageMessageBytes >> 20) + " MiB";
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The message's own object is one level; its arguments may nest below it.
      if (++depth > kMaxPageMessageDepth + 1) {
        return "nested deeper than " + std::to_string(kMaxPageMessageDepth) + " levels";
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

PageCallHeader read_call_header(std::string_view text) {
  PageCallHeader header;
  HeaderReader reader(header);
  (void)Json::sax_parse(text, &reader);
  return header;
}

}  // namespace shell
