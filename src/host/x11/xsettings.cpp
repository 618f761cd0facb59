/*
 * Reads the XSETTINGS property from the window that owns the settings selection and decodes its
 * integer entries. read_xsettings fetches the raw bytes. parse_xsettings_integers walks them with
 * Reader, a bounds-checked cursor that reads fixed-width integers in the blob's byte order and
 * stops at the first short read or unknown type.
 */
#include "host/x11/xsettings.h"

#include <X11/Xatom.h>

#include <string>

namespace host::x11 {
namespace {

class Reader {
 public:
  Reader(std::string_view data, bool big_endian) : m_data(data), m_big(big_endian) {}

  bool skip(std::size_t n) {
    // m_at never passes the end, so the size minus m_at cannot wrap, and m_at plus n is never
    // computed.
    if (m_data.size() - m_at < n) return false;
    m_at += n;
    return true;
  }
  // Skips to the next 4-byte boundary after n bytes: n = 5 skips 3, while n = 8 skips 0.
  bool pad_to_4(std::size_t n) { return skip((4 - n % 4) % 4); }
  bool u8(uint8_t& out) {
    if (m_at >= m_data.size()) return false;
    out = static_cast<uint8_t>(m_data[m_at++]);
    return true;
  }
  bool u16(uint16_t& out) { return number(2, out); }
  bool u32(uint32_t& out) { return number(4, out); }
  bool text(std::size_t n, std::string& out) {
    if (m_data.size() - m_at < n) return false;
    out.assign(m_data.substr(m_at, n));
    m_at += n;
    return true;
  }

 private:
  template <class T>
  bool number(std::size_t n, T& out) {
    if (m_data.size() - m_at < n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Bytes are taken most significant first: in order when big-endian, from the end when
      // little-endian, so bytes 01 02 read little-endian give 0x0201.
      auto byte = static_cast<uint8_t>(m_data[m_at + (m_big ? i : n - 1 - i)]);
      out = static_cast<T>((out << 8) | byte);
    }
    m_at += n;
    return true;
  }

  std::string_view m_data;
  bool m_big;
  std::size_t m_at = 0;
};

enum : uint8_t { kInteger = 0, kString = 1, kColor = 2 };

}  // namespace

std::map<std::string, int32_t> parse_xsettings_integers(std::string_view blob) {
  std::map<std::string, int32_t> settings;
  if (blob.empty()) return settings;
  // The first byte is the byte-order flag: nonzero reads big-endian, zero reads little-endian.
  Reader in(blob, blob[0] != 0);
  uint32_t serial = 0, count = 0;
  // The first four bytes hold the order byte and padding; the serial and count follow, and the
  // serial is read only to advance.
  if (!in.skip(4) || !in.u32(serial) || !in.u32(count)) return settings;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t type = 0;
    uint16_t name_length = 0;
    std::string name;
    uint32_t last_change = 0;
    // Each entry holds a type byte, one pad byte, a 16-bit name length, the name padded to 4
    // bytes, then the last-change serial.
    if (!in.u8(type) || !in.skip(1) || !in.u16(name_length) || !in.text(name_length, name) ||
        !in.pad_to_4(name_length) || !in.u32(last_change)) {
      break;
    }
    if (type == kInteger) {
      uint32_t value = 0;
      if (!in.u32(value)) break;
      // A later entry with the same name overwrites an earlier one; the unsigned word is taken as
      // signed.
      settings[name] = static_cast<int32_t>(value);
    } else if (type == kString) {
      uint32_t length = 0;
      // Strings are skipped by their padded length, and colours by four 16-bit channels, 8 bytes.
      if (!in.u32(length) || !in.skip(length) || !in.pad_to_4(length)) break;
    } else if (type == kColor) {
      if (!in.skip(8)) break;
    } else {
      // An unknown type gives no size for finding the next entry, so parsing stops with what was
      // read.
      break;
    }
  }
  return settings;
}

std::string read_xsettings(Display* display) {
  // The selection is named after the screen number, e.g. _XSETTINGS_S0 for screen 0.
  std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
  Atom selection_atom = XInternAtom(display, selection.c_str(), False);
  Window owner = XGetSelectionOwner(display, selection_atom);
  if (owner == None) return "";
  Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string blob;
  // Asks for up to 65536 32-bit units of the property's own type; anything other than 8-bit data
  // leaves the blob empty.
  if (XGetWindowProperty(display, owner, property, 0, 65536, False, property, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 8) {
    blob.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return blob;
}

}  // namespace host::x11
