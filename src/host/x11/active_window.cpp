#include "host/x11/active_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unicode/utf8.h>

#include <cstring>
#include <filesystem>

namespace host::x11 {
namespace {

struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

std::optional<Property> read_property(Display* display, Window window, Atom name, Atom type) {
  Property property;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc = XGetWindowProperty(display, window, name, 0, long(kMaxTitleBytes / 4 + 1), False, type, &property.type,
                              &property.format, &count, &after, &data);
  if (rc != Success || property.type == None || !data) {
    if (data) XFree(data);
    return std::nullopt;
  }
  std::size_t unit = property.format == 32 ? sizeof(long) : std::size_t(property.format / 8);
  property.bytes.assign(reinterpret_cast<char*>(data), count * unit);
  XFree(data);
  return property;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string window_title(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (auto name = read_property(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8);
      name && name->format == 8) {
    return valid_utf8(name->bytes);
  }
  auto name = read_property(display, window, XA_WM_NAME, AnyPropertyType);
  if (!name || name->format != 8) return "";
  if (name->type == XA_STRING) return valid_utf8(latin1_to_utf8(name->bytes));
  if (name->type == utf8) return valid_utf8(name->bytes);
  // Compound text and the like: Xlib converts it.
  XTextProperty text{reinterpret_cast<unsigned char*>(name->bytes.data()), name->type, 8,
                     static_cast<unsigned long>(name->bytes.size())};
  char** list = nullptr;
  int count = 0;
  std::string title;
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list && count > 0 && list[0]) {
    title = valid_utf8(list[0]);
  }
  if (list) XFreeStringList(list);
  return title;
}

// A window's process as its program's file name; a process of another user,
// or of another machine's client, tells nothing.
std::string executable_of(long pid) {
  if (pid <= 0) return "";
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : valid_utf8(target.filename().string(), 256);
}

}  // namespace

std::string valid_utf8(std::string_view bytes, std::size_t max_bytes) {
  std::string out;
  int32_t i = 0, length = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    std::string_view piece = c < 0 ? std::string_view("\uFFFD") : bytes.substr(std::size_t(start), std::size_t(i - start));
    if (out.size() + piece.size() > max_bytes) break;
    out.append(piece);
  }
  return out;
}

std::optional<ActiveWindow> read_active_window(Display* display) {
  if (!display) return std::nullopt;
  auto active = read_property(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                              XA_WINDOW);
  if (!active || active->format != 32 || active->bytes.size() < sizeof(long)) return std::nullopt;
  long id = 0;
  std::memcpy(&id, active->bytes.data(), sizeof id);
  if (id == 0) return std::nullopt;
  Window window = static_cast<Window>(id);

  ActiveWindow result;
  if (auto wm_class = read_property(display, window, XA_WM_CLASS, XA_STRING); wm_class && wm_class->format == 8) {
    // "instance\0class\0"
    const std::string& bytes = wm_class->bytes;
    std::size_t split = bytes.find('\0');
    result.instance = valid_utf8(latin1_to_utf8(bytes.substr(0, split)));
    if (split != std::string::npos) {
      std::string rest = bytes.substr(split + 1);
      result.class_name = valid_utf8(latin1_to_utf8(rest.substr(0, rest.find('\0'))));
    }
  }
  result.title = window_title(display, window);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (auto app_id = read_property(display, window, XInternAtom(display, "_GTK_APPLICATION_ID", False), utf8);
      app_id && app_id->format == 8) {
    result.gtk_application_id = valid_utf8(app_id->bytes, 256);
  }
  if (auto pid = read_property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
      pid && pid->format == 32 && pid->bytes.size() >= sizeof(long)) {
    long value = 0;
    std::memcpy(&value, pid->bytes.data(), sizeof value);
    result.executable = executable_of(value);
  }
  return result;
}

}  // namespace host::x11
