// The application in front on X11: the window manager's _NET_ACTIVE_WINDOW,
// named after its WM_CLASS (through the desktop entry where there is one).
#include <optional>
#include <string>

#include "host/cf_collections.h"
#include "host/common/cf_object.h"
#include "host/workspace.h"
#include "host/x11/active_window.h"
#include "host/x11/app_names.h"
#include "host/common/autorelease.h"
#include "host/common/workspace_objects.h"
#include "host/x11/x_display.h"
#include "host/x11/x_errors.h"

namespace host {
namespace {


}  // namespace

NSRunningApplicationRef NSWorkspace_frontmostApplication(NSWorkspaceRef workspace) {
  if (!workspace) return nullptr;
  Display* display = x11::shared_display();
  x11::tolerate_errors_on(display);
  auto window = x11::read_active_window(display);
  if (!window) return nullptr;
  return autorelease(new RunningApplicationObject(x11::application_name(x11::WindowIdentity{window->instance, window->class_name, window->gtk_application_id, window->executable})));
}

}  // namespace host
