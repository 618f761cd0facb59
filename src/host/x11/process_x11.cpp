// Child processes on Linux. The two macOS tools the probe runs do not exist
// here, so their command lines are answered by stand-ins that print the same
// text from Linux's own sources; any other missing program cannot be run.
#include <unistd.h>

#include "host/process.h"
#include "host/x11/child_process.h"
#include "host/x11/tool_stand_ins.h"

namespace host {

std::optional<ProcessOutput> run_process(const std::string& path, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit) {
  if (access(path.c_str(), X_OK) == 0) return x11::run_child(path, arguments, limit);
  std::optional<std::string> text;
  if (path == "/usr/bin/osascript" && arguments == std::vector<std::string>{"-e", "get volume settings"}) {
    text = x11::volume_settings_stand_in(limit);
  } else if (path == "/usr/bin/pmset" && arguments == std::vector<std::string>{"-g", "batt"}) {
    text = x11::battery_report_from_sysfs("/sys/class/power_supply");
  }
  if (!text) return std::nullopt;
  return ProcessOutput{*text, "", 0};
}

}  // namespace host
