#pragma once

#include <optional>
#include <string>

#include "host/common/cf_object.h"

namespace host {

// The program in front, as NSWorkspace hands it out: only its name is read.
struct RunningApplicationObject : CFObject {
  explicit RunningApplicationObject(std::optional<std::string> n) : CFObject(Kind::Other), name(std::move(n)) {}
  std::optional<std::string> name;
};

}  // namespace host
