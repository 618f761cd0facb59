#include "platform/macos/foreground_string.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace glimra {
namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Control, format, surrogate, private-use, unassigned and separator characters,
// apart from the plain space, are not shown as themselves.
bool is_printable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string escape_for_apple_script(std::string_view name) {
  std::string doubled;
  for (char c : name) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  std::string escaped;
  for (char c : doubled) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool is_blank(std::string_view text) {
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

std::string lower_case(std::string_view text) {
  std::string lowered;
  from_utf8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

std::string foreground_string(std::string_view app_name, std::string_view script_result) {
  return lower_case(is_blank(script_result) ? app_name : script_result);
}

std::string escaped_literal(std::string_view text) {
  std::string out = "\"";
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += "\uFFFD";  // not UTF-8: shown as the replacement character
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (is_printable(c)) {
      out.append(text.substr(start, i - start));
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace glimra
