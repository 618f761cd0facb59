#pragma once

namespace host {

// Whether the process may read other applications' windows, asked without a prompt.
bool AXIsProcessTrusted();

}  // namespace host
