// The application in front on X11: the window manager's _NET_ACTIVE_WINDOW,
// named after its WM_CLASS (through the desktop entry where there is one).
#include <optional>
#include <string>

#include "host/cf_collections.h"
#include "host/common/cf_object.h"
#include "host/workspace.h"
#include "host/x11/active_window.h"
#include "host/x11/app_names.h"
#include "host/x11/autorelease_x11.h"
#include "host/x11/x_display.h"
#include "host/x11/x_errors.h"

namespace host {
namespace {

struct Workspace : CFObject {
  Workspace() : CFObject(Kind::Other, true) {}
};

struct RunningApplication : CFObject {
  explicit RunningApplication(std::optional<std::string> n) : CFObject(Kind::Other), name(std::move(n)) {}
  std::optional<std::string> name;
};

}  // namespace

NSWorkspaceRef NSWorkspace_sharedWorkspace() {
  static const Workspace workspace;
  return &workspace;
}

NSRunningApplicationRef NSWorkspace_frontmostApplication(NSWorkspaceRef workspace) {
  if (!workspace) return nullptr;
  Display* display = x11::shared_display();
  x11::tolerate_errors_on(display);
  auto window = x11::read_active_window(display);
  if (!window) return nullptr;
  return x11::autorelease(new RunningApplication(x11::application_name(window->instance, window->class_name)));
}

CFStringRef NSRunningApplication_localizedName(NSRunningApplicationRef application) {
  auto* app = dynamic_cast<const RunningApplication*>(application);
  if (!app || !app->name) return nullptr;
  return x11::autorelease(cf::make_string(*app->name));
}

}  // namespace host
