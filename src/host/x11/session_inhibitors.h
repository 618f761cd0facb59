#pragma once

// Who keeps the screen awake through the desktop session: browsers and video
// players inhibit the screen saver there (often through the desktop portal),
// not through logind.
namespace host::x11 {

// How many of the session's screen-saver services report an idle inhibitor
// now: org.freedesktop.ScreenSaver, org.gnome.SessionManager and
// org.freedesktop.PowerManagement.Inhibit. A service that is absent, or gives
// no answer, reports none; so does a process without a session bus.
int session_idle_inhibitors();

}  // namespace host::x11
