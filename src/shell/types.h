#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// The pointer position in physical pixels of the virtual desktop.
struct CursorPosition {
  double x = 0;
  double y = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;  // top-left corner, physical pixels
  PhysicalSize size;          // physical pixels
  double scale_factor = 1.0;  // physical pixels per logical pixel
};

enum class ActivationPolicy { Regular, Accessory, Prohibited };

// Events of one window, delivered on the main thread to its handlers.
struct WindowEvent {
  enum class Kind { CloseRequested, Moved, Resized, Focused, ScaleFactorChanged, ThemeChanged, FileDrop, Destroyed };
  Kind kind;
  // Set for CloseRequested: call it to keep the window open.
  std::function<void()> prevent_close;
};

// Events of the whole run, delivered on the main thread to the run callback.
struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit, Reopen, WindowEvent, MenuEvent, TrayEvent };
  Kind kind;
  std::optional<int> exit_code;  // ExitRequested: the code asked for, when one was
};

// A registered global shortcut: exact modifier set and a key code of a physical key.
struct Modifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;    // Option
  bool super = false;  // Command
  bool operator==(const Modifiers&) const = default;
};

struct Shortcut {
  Modifiers modifiers;
  uint32_t key_code = 0;  // a physical key, see key_codes.h
  bool operator==(const Shortcut&) const = default;
  // One-to-one with (modifiers, key): names the shortcut in its events.
  uint32_t id() const;
};

enum class ShortcutState { Pressed, Released };

struct ShortcutEvent {
  uint32_t id = 0;
  ShortcutState state = ShortcutState::Pressed;
};

// Tray menu model.
struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct Submenu {
  std::string label;
  std::vector<MenuItem> items;
};

struct MenuEntry {
  // Exactly one is set.
  std::optional<MenuItem> item;
  std::optional<Submenu> submenu;
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace shell
