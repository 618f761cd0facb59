#pragma once

// Control of the simulated window server: what isOnActiveSpace answers, the
// class a window object has, and whether the process is trusted.
namespace host::sim {

void set_on_active_space(bool on_active_space);
void set_accessibility_trusted(bool trusted);
void set_open_tool_available(bool available);
// Whether the object was turned into a panel.
bool is_panel(void* object);
void reset_windows();

}  // namespace host::sim
