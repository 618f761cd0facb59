#include "lib/tray.h"

#include <array>

#include "config/embedded.h"
#include "lib/app_state.h"
#include "lib/cursor_restore.h"
#include "lib/switch.h"
#include "shell/assets.h"
#include "shell/png.h"

namespace glimra {
namespace {

struct Choice {
  const char* id;
  const char* label;
};

constexpr std::array SIZE_CHOICES{
    Choice{"size_0.6", "Tiny  (0.6\u00d7)"},   Choice{"size_0.8", "Small  (0.8\u00d7)"},
    Choice{"size_1.0", "Normal  (1.0\u00d7)"}, Choice{"size_1.4", "Large  (1.4\u00d7)"},
    Choice{"size_1.8", "XL  (1.8\u00d7)"},     Choice{"size_2.2", "Huge  (2.2\u00d7)"},
};

constexpr std::array BODY_CHOICES{
    Choice{"body_#f4f5f7", "White  (default)"}, Choice{"body_#ffd580", "Yellow"},
    Choice{"body_#ffb347", "Orange"},           Choice{"body_#ffb6c1", "Pink"},
    Choice{"body_#a8e6cf", "Mint"},             Choice{"body_#b0c4de", "Steel Blue"},
    Choice{"body_#d8b4fe", "Lavender"},         Choice{"body_#2d2d2d", "Dark"},
};

constexpr std::array IRIS_CHOICES{
    Choice{"iris_#3a7afe", "Blue  (default)"}, Choice{"iris_#22c55e", "Green"}, Choice{"iris_#a855f7", "Purple"},
    Choice{"iris_#f59e0b", "Amber"},           Choice{"iris_#ef4444", "Red"},   Choice{"iris_#0ea5e9", "Sky"},
    Choice{"iris_#101218", "Black"},
};

struct SettingPrefix {
  const char* prefix;
  const char* key;
};

constexpr std::array SETTING_PREFIXES{
    SettingPrefix{"size_", "scale"},
    SettingPrefix{"body_", "bodyColor"},
    SettingPrefix{"iris_", "irisColor"},
};

shell::MenuEntry item(const char* id, const char* label) {
  return shell::MenuEntry{shell::MenuItem{id, label, true, std::nullopt}, std::nullopt};
}

template <std::size_t N>
shell::MenuEntry submenu(const char* label, const std::array<Choice, N>& choices) {
  shell::Submenu menu{label, {}};
  for (const auto& choice : choices) menu.items.push_back(shell::MenuItem{choice.id, choice.label, true, std::nullopt});
  return shell::MenuEntry{std::nullopt, std::move(menu)};
}

shell::Result<shell::Image> tray_image() {
  auto png = shell::serve_asset(embedded_images(), "/tray-icon.png");
  if (!png) return png.error();
  const std::string& bytes = png.value().body;
  auto image = shell::decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!image) return image.error();
  if (image.value().width != 32 || image.value().height != 32) return shell::error("the tray icon is not 32 x 32");
  return image;
}

}  // namespace

shell::Result<void> build_tray(const shell::AppHandle& app) {
  std::vector<shell::MenuEntry> menu{
      item("open", "Open Glimra\u2026"),
      item("toggle", "Toggle Glimra"),
      submenu("Size", SIZE_CHOICES),
      submenu("Body Colour", BODY_CHOICES),
      submenu("Eye Colour", IRIS_CHOICES),
      item("quit", "Quit Glimra"),
  };
  auto image = tray_image();
  if (!image) return image.error();
  return app.create_tray(shell::TrayIcon{"glimra-tray", std::move(image).value(), "Glimra", std::move(menu),
                                         on_tray_menu_event});
}

void on_tray_menu_event(const shell::AppHandle& app, const std::string& id) {
  if (id == "open") {
    on_reopen(app);
    return;
  }
  if (id == "quit") {
    restore_system_cursor();
    app.exit(0);
    return;
  }
  if (id == "toggle") {
    bool enabled = app.state<AppState>()->enabled.load();
    set_enabled(app, !enabled);
    return;
  }
  if (id.size() < 5) return;
  for (const auto& setting : SETTING_PREFIXES) {
    if (id.compare(0, 5, setting.prefix) == 0) {
      (void)app.emit("setting", shell::Json{{"k", setting.key}, {"v", id.substr(5)}});
      return;
    }
  }
}

}  // namespace glimra
