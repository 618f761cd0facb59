#include "host/x11/mac_key_codes.h"

#include <array>

namespace host::x11 {
namespace {

// Linux input-layer code -> macOS virtual key code (ANSI and ISO positions;
// JIS keys where they exist). -1: no key-press on macOS.
constexpr std::array<int16_t, 256> make_table() {
  std::array<int16_t, 256> t{};
  for (auto& code : t) code = -1;
  t[1] = 53;    // Escape
  t[2] = 18;    // 1
  t[3] = 19;    // 2
  t[4] = 20;    // 3
  t[5] = 21;    // 4
  t[6] = 23;    // 5
  t[7] = 22;    // 6
  t[8] = 26;    // 7
  t[9] = 28;    // 8
  t[10] = 25;   // 9
  t[11] = 29;   // 0
  t[12] = 27;   // -
  t[13] = 24;   // =
  t[14] = 51;   // Backspace (Delete)
  t[15] = 48;   // Tab
  t[16] = 12;   // Q
  t[17] = 13;   // W
  t[18] = 14;   // E
  t[19] = 15;   // R
  t[20] = 17;   // T
  t[21] = 16;   // Y
  t[22] = 32;   // U
  t[23] = 34;   // I
  t[24] = 31;   // O
  t[25] = 35;   // P
  t[26] = 33;   // [
  t[27] = 30;   // ]
  t[28] = 36;   // Return
  t[30] = 0;    // A
  t[31] = 1;    // S
  t[32] = 2;    // D
  t[33] = 3;    // F
  t[34] = 5;    // G
  t[35] = 4;    // H
  t[36] = 38;   // J
  t[37] = 40;   // K
  t[38] = 37;   // L
  t[39] = 41;   // ;
  t[40] = 39;   // '
  t[41] = 50;   // `
  t[43] = 42;   // backslash
  t[44] = 6;    // Z
  t[45] = 7;    // X
  t[46] = 8;    // C
  t[47] = 9;    // V
  t[48] = 11;   // B
  t[49] = 45;   // N
  t[50] = 46;   // M
  t[51] = 43;   // ,
  t[52] = 47;   // .
  t[53] = 44;   // /
  t[55] = 67;   // keypad *
  t[57] = 49;   // Space
  t[59] = 122;  // F1
  t[60] = 120;  // F2
  t[61] = 99;   // F3
  t[62] = 118;  // F4
  t[63] = 96;   // F5
  t[64] = 97;   // F6
  t[65] = 98;   // F7
  t[66] = 100;  // F8
  t[67] = 101;  // F9
  t[68] = 109;  // F10
  t[69] = 71;   // Num Lock, where Mac keypads have Clear
  t[70] = 107;  // Scroll Lock, where Mac keyboards have F14
  t[71] = 89;   // keypad 7
  t[72] = 91;   // keypad 8
  t[73] = 92;   // keypad 9
  t[74] = 78;   // keypad -
  t[75] = 86;   // keypad 4
  t[76] = 87;   // keypad 5
  t[77] = 88;   // keypad 6
  t[78] = 69;   // keypad +
  t[79] = 83;   // keypad 1
  t[80] = 84;   // keypad 2
  t[81] = 85;   // keypad 3
  t[82] = 82;   // keypad 0
  t[83] = 65;   // keypad .
  t[86] = 10;   // the ISO key beside left Shift
  t[87] = 103;  // F11
  t[88] = 111;  // F12
  t[89] = 94;   // JIS Ro
  t[96] = 76;   // keypad Enter
  t[98] = 75;   // keypad /
  t[99] = 105;  // Print Screen, where Mac keyboards have F13
  t[102] = 115;  // Home
  t[103] = 126;  // Up
  t[104] = 116;  // Page Up
  t[105] = 123;  // Left
  t[106] = 124;  // Right
  t[107] = 119;  // End
  t[108] = 125;  // Down
  t[109] = 121;  // Page Down
  t[110] = 114;  // Insert, where Mac keyboards have Help
  t[111] = 117;  // Delete (forward delete)
  t[117] = 81;   // keypad =
  t[119] = 113;  // Pause, where Mac keyboards have F15
  t[121] = 95;   // keypad , (JIS)
  t[122] = 104;  // Hangul / JIS Kana
  t[123] = 102;  // Hanja / JIS Eisu
  t[124] = 93;   // JIS Yen
  t[127] = 110;  // Menu (contextual menu key)
  t[183] = 105;  // F13
  t[184] = 107;  // F14
  t[185] = 113;  // F15
  t[186] = 106;  // F16
  t[187] = 64;   // F17
  t[188] = 79;   // F18
  t[189] = 80;   // F19
  t[190] = 90;   // F20
  return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::optional<int64_t> mac_key_code_from_evdev(uint32_t evdev_code) {
  if (evdev_code >= kTable.size() || kTable[evdev_code] < 0) return std::nullopt;
  return kTable[evdev_code];
}

}  // namespace host::x11
