// The workspace calls that do not depend on where the program in front comes from.
#include "host/cf_collections.h"
#include "host/common/autorelease.h"
#include "host/common/workspace_objects.h"
#include "host/workspace.h"

namespace host {
namespace {
struct WorkspaceObject : CFObject {
  WorkspaceObject() : CFObject(Kind::Other, true) {}
};
}  // namespace

NSWorkspaceRef NSWorkspace_sharedWorkspace() {
  static const WorkspaceObject workspace;
  return &workspace;
}

CFStringRef NSRunningApplication_localizedName(NSRunningApplicationRef application) {
  auto* app = dynamic_cast<const RunningApplicationObject*>(application);
  if (!app || !app->name) return nullptr;
  return autoreleased(cf::make_string(*app->name));
}

}  // namespace host
