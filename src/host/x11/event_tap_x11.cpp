// The event tap on X11: XInput2 raw events of every master device, read on a
// connection of the tap's own and served by the run loop it is added to.
// Raw events come before any grab or focus, so the tap sees the whole
// session's input, and they carry no auto-repeats, which the tap makes itself
// from the keyboard's repeat settings.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "host/common/cg_event.h"
#include "host/x11/input_translator.h"
#include "host/x11/raw_scroll.h"
#include "host/x11/run_loop_x11.h"
#include "host/x11/x_errors.h"
#include "host/x11/xsettings.h"

namespace host {
namespace {

struct XTap : CFObject {
  XTap() : CFObject(Kind::Other) {}

  Display* display = nullptr;
  int xi_opcode = 0;
  CGEventMask mask = 0;
  CGEventTapCallBack callback = nullptr;
  void* user_info = nullptr;
  std::atomic<bool> enabled{false};

  x11::InputTranslator translator;
  x11::RawScroll scroll;
  std::vector<unsigned char> button_map;

  bool global_repeat = true;
  char per_key_repeat[32] = {};
  unsigned repeat_delay_ms = 660;
  unsigned repeat_interval_ms = 40;
  uint32_t repeat_key = 0;
  GSource* repeat_timer = nullptr;
  GMainContext* context = nullptr;
  int xkb_event = -1;

  // The pointer as last asked within a batch of queued events: one question
  // serves a burst of presses.
  std::optional<std::pair<int, int>> pointer;
  int presses_since_pointer = 0;
  // Scrolling not yet delivered: steps queued together go out as one.
  std::optional<CGEvent> pending_scroll;
};

void deliver_now(XTap* tap, const std::optional<CGEvent>& event) {
  if (!event || !tap->enabled.load() || event->type >= 64 || !(tap->mask & CGEventMaskBit(event->type))) return;
  CGEvent copy = *event;
  tap->callback(nullptr, copy.type, &copy, tap->user_info);
}

void flush_scroll(XTap* tap) {
  if (!tap->pending_scroll) return;
  std::optional<CGEvent> scroll = std::move(tap->pending_scroll);
  tap->pending_scroll.reset();
  deliver_now(tap, scroll);
}

// Everything else keeps its place after the scrolling queued before it.
void deliver(XTap* tap, const std::optional<CGEvent>& event) {
  flush_scroll(tap);
  deliver_now(tap, event);
}

// Scroll steps of one batch with the same modifiers add up to one event, so a
// storm of steps costs what one does; at a hand's pace every step is its own.
void deliver_scroll(XTap* tap, const CGEvent& event) {
  if (tap->pending_scroll && tap->pending_scroll->flags == event.flags) {
    tap->pending_scroll->line_delta_axis1 += event.line_delta_axis1;
    tap->pending_scroll->point_delta_axis1 += event.point_delta_axis1;
    return;
  }
  flush_scroll(tap);
  tap->pending_scroll = event;
}

// --- device and desktop settings ----------------------------------------------

void load_scroll_axes(XTap* tap) {
  x11::RawScroll::Axes axes;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(tap->display, XIAllDevices, &count);
  for (int d = 0; d < count; ++d) {
    const XIDeviceInfo& device = devices[d];
    std::map<int, int> modes;
    for (int c = 0; c < device.num_classes; ++c) {
      if (device.classes[c]->type == XIValuatorClass) {
        auto* valuator = reinterpret_cast<XIValuatorClassInfo*>(device.classes[c]);
        modes[valuator->number] = valuator->mode;
      }
    }
    for (int c = 0; c < device.num_classes; ++c) {
      if (device.classes[c]->type != XIScrollClass) continue;
      auto* scroll = reinterpret_cast<XIScrollClassInfo*>(device.classes[c]);
      x11::ScrollAxis axis;
      axis.vertical = scroll->scroll_type == XIScrollTypeVertical;
      axis.increment = scroll->increment != 0.0 ? scroll->increment : 1.0;
      axis.absolute = modes[scroll->number] == XIModeAbsolute;
      axes[device.deviceid][scroll->number] = axis;
    }
  }
  if (devices) XIFreeDeviceInfo(devices);
  tap->scroll.set_axes(std::move(axes));
}

void load_button_map(XTap* tap) {
  unsigned char map[256];
  int count = XGetPointerMapping(tap->display, map, sizeof map);
  tap->button_map.assign(map, map + (count > 0 ? count : 0));
}

uint32_t logical_button(const XTap* tap, uint32_t physical) {
  if (physical >= 1 && physical <= tap->button_map.size()) return tap->button_map[physical - 1];
  return physical;
}

void load_modifier_keys(XTap* tap) {
  XModifierKeymap* map = XGetModifierMapping(tap->display);
  if (!map) return;
  std::vector<x11::InputTranslator::ModifierSlotKey> slots;
  for (int slot = 0; slot < 8; ++slot) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      KeyCode keycode = map->modifiermap[slot * map->max_keypermod + k];
      if (keycode == 0) continue;
      x11::InputTranslator::ModifierSlotKey key{slot, keycode, {}};
      for (int level = 0; level < 2; ++level) {
        KeySym sym = XkbKeycodeToKeysym(tap->display, keycode, 0, level);
        if (const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr) key.keysyms.emplace_back(name);
      }
      slots.push_back(std::move(key));
    }
  }
  XFreeModifiermap(map);
  tap->translator.set_modifier_keys(x11::InputTranslator::modifier_keys_from(slots));
}

void load_desktop_settings(XTap* tap) {
  auto settings = x11::parse_xsettings_integers(x11::read_xsettings(tap->display));
  x11::ClickSettings clicks;
  if (auto it = settings.find("Net/DoubleClickTime"); it != settings.end() && it->second > 0) clicks.time_ms = it->second;
  if (auto it = settings.find("Net/DoubleClickDistance"); it != settings.end() && it->second >= 0) {
    clicks.distance = it->second;
  }
  tap->translator.set_click_settings(clicks);

  XKeyboardState keyboard;
  XGetKeyboardControl(tap->display, &keyboard);
  tap->global_repeat = keyboard.global_auto_repeat == AutoRepeatModeOn;
  std::memcpy(tap->per_key_repeat, keyboard.auto_repeats, sizeof tap->per_key_repeat);
  unsigned delay = 0, interval = 0;
  if (XkbGetAutoRepeatRate(tap->display, XkbUseCoreKbd, &delay, &interval) && delay > 0 && interval > 0) {
    tap->repeat_delay_ms = delay;
    tap->repeat_interval_ms = interval;
  }
}

// --- auto-repeat ---------------------------------------------------------------

bool key_repeats(const XTap* tap, uint32_t keycode) {
  if (!tap->global_repeat || keycode > 255 || tap->translator.is_modifier(keycode)) return false;
  return (tap->per_key_repeat[keycode / 8] >> (keycode % 8)) & 1;
}

void stop_repeat(XTap* tap) {
  if (tap->repeat_timer) {
    g_source_destroy(tap->repeat_timer);
    g_source_unref(tap->repeat_timer);
    tap->repeat_timer = nullptr;
  }
  tap->repeat_key = 0;
}

gboolean on_repeat(gpointer data);

void schedule_repeat(XTap* tap, unsigned after_ms) {
  if (tap->repeat_timer) g_source_unref(tap->repeat_timer);
  tap->repeat_timer = g_timeout_source_new(after_ms);
  g_source_set_callback(tap->repeat_timer, on_repeat, tap, nullptr);
  g_source_attach(tap->repeat_timer, tap->context);
}

gboolean on_repeat(gpointer data) {
  auto* tap = static_cast<XTap*>(data);
  deliver(tap, tap->translator.key_repeat(tap->repeat_key));
  // After the first repeat the pace is the interval's.
  schedule_repeat(tap, tap->repeat_interval_ms);
  return G_SOURCE_REMOVE;
}

// The server repeats the key pressed last, as long as it is held.
void start_repeat(XTap* tap, uint32_t keycode) {
  stop_repeat(tap);
  if (!tap->context || !key_repeats(tap, keycode)) return;
  tap->repeat_key = keycode;
  schedule_repeat(tap, tap->repeat_delay_ms);
}

// --- raw events ----------------------------------------------------------------

int source_device(const XIRawEvent* raw) { return raw->sourceid ? raw->sourceid : raw->deviceid; }

std::pair<int, int> pointer_position(XTap* tap) {
  // Asked again after a while even within one long batch.
  constexpr int kPressesPerQuestion = 64;
  if (tap->pointer && ++tap->presses_since_pointer < kPressesPerQuestion) return *tap->pointer;
  Window root = None, child = None;
  int x = 0, y = 0, window_x = 0, window_y = 0;
  unsigned mask = 0;
  XQueryPointer(tap->display, DefaultRootWindow(tap->display), &root, &child, &x, &y, &window_x, &window_y, &mask);
  tap->pointer = {x, y};
  tap->presses_since_pointer = 0;
  return *tap->pointer;
}

void on_button(XTap* tap, const XIRawEvent* raw, bool press) {
  uint32_t button = logical_button(tap, static_cast<uint32_t>(raw->detail));
  if (!x11::counts_as_button(button, raw->flags & XIPointerEmulated)) return;
  if (button >= 4 && button <= 7) {
    // A device with scroll valuators reports each movement twice; its valuators count.
    if (!press || tap->scroll.device_scrolls(source_device(raw), button <= 5)) return;
    deliver_scroll(tap, tap->translator.wheel_button(button));
    return;
  }
  if (!press) {
    deliver(tap, tap->translator.button_release(button));
    return;
  }
  auto [x, y] = pointer_position(tap);
  deliver(tap, tap->translator.button_press(button, static_cast<uint32_t>(raw->time), x, y));
}

void on_motion(XTap* tap, const XIRawEvent* raw) {
  if (raw->flags & XIPointerEmulated) return;
  std::vector<std::pair<int, double>> valuators;
  const double* value = raw->valuators.values;
  for (int i = 0; i < raw->valuators.mask_len * 8; ++i) {
    if (XIMaskIsSet(raw->valuators.mask, i)) valuators.emplace_back(i, *value++);
  }
  int device = source_device(raw);
  if (auto vertical = tap->scroll.motion(device, valuators)) {
    deliver_scroll(tap, tap->translator.smooth_scroll(device, *vertical));
  }
}

void on_xi_event(XTap* tap, XGenericEventCookie* cookie) {
  switch (cookie->evtype) {
    case XI_RawKeyPress: {
      auto* raw = static_cast<XIRawEvent*>(cookie->data);
      auto keycode = static_cast<uint32_t>(raw->detail);
      deliver(tap, tap->translator.key_press(source_device(raw), keycode));
      if (!tap->translator.is_modifier(keycode)) start_repeat(tap, keycode);
      break;
    }
    case XI_RawKeyRelease: {
      auto* raw = static_cast<XIRawEvent*>(cookie->data);
      auto keycode = static_cast<uint32_t>(raw->detail);
      tap->translator.key_release(source_device(raw), keycode);
      if (keycode == tap->repeat_key) stop_repeat(tap);
      break;
    }
    case XI_RawButtonPress:
      on_button(tap, static_cast<XIRawEvent*>(cookie->data), true);
      break;
    case XI_RawButtonRelease:
      on_button(tap, static_cast<XIRawEvent*>(cookie->data), false);
      break;
    case XI_RawMotion:
      on_motion(tap, static_cast<XIRawEvent*>(cookie->data));
      break;
    case XI_HierarchyChanged: {
      // A keyboard unplugged with a modifier down leaves nothing held.
      auto* change = static_cast<XIHierarchyEvent*>(cookie->data);
      for (int i = 0; i < change->num_info; ++i) {
        if (change->info[i].flags & (XISlaveRemoved | XIDeviceDisabled | XIMasterRemoved)) {
          tap->translator.forget_device(change->info[i].deviceid);
        }
      }
      load_scroll_axes(tap);
      break;
    }
    case XI_DeviceChanged:
      load_scroll_axes(tap);
      break;
    default:
      break;
  }
}

void on_xkb_event(XTap* tap, const XEvent& event) {
  // Repeat delay, rate and which keys repeat, changed while we run.
  if (reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbControlsNotify) load_desktop_settings(tap);
}

void drain_events(XTap* tap) {
  tap->pointer.reset();
  while (XPending(tap->display) > 0) {
    XEvent event;
    XNextEvent(tap->display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request == MappingPointer) load_button_map(tap);
      if (event.xmapping.request != MappingPointer) load_modifier_keys(tap);
      continue;
    }
    if (event.type == tap->xkb_event) {
      on_xkb_event(tap, event);
      continue;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != tap->xi_opcode) continue;
    if (!XGetEventData(tap->display, cookie)) continue;
    on_xi_event(tap, cookie);
    XFreeEventData(tap->display, cookie);
  }
  flush_scroll(tap);
}

// --- the run-loop source ---------------------------------------------------------

struct XWatch {
  GSource source;
  XTap* tap;
  GPollFD poll;
};

gboolean watch_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return XEventsQueued(reinterpret_cast<XWatch*>(source)->tap->display, QueuedAlready) > 0;
}

gboolean watch_check(GSource* source) {
  auto* watch = reinterpret_cast<XWatch*>(source);
  return (watch->poll.revents & G_IO_IN) || XEventsQueued(watch->tap->display, QueuedAlready) > 0;
}

gboolean watch_dispatch(GSource* source, GSourceFunc, gpointer) {
  drain_events(reinterpret_cast<XWatch*>(source)->tap);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_watch_funcs = {watch_prepare, watch_check, watch_dispatch, nullptr, nullptr, nullptr};

struct TapSource : x11::RunLoopSource {
  explicit TapSource(XTap* t) : tap(t) {}
  void attach(GMainContext* context) override {
    if (tap->context) return;  // one loop serves the tap
    tap->context = context;
    GSource* source = g_source_new(&g_watch_funcs, sizeof(XWatch));
    auto* watch = reinterpret_cast<XWatch*>(source);
    watch->tap = tap;
    watch->poll.fd = ConnectionNumber(tap->display);
    watch->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    g_source_add_poll(source, &watch->poll);
    g_source_attach(source, context);
    g_source_unref(source);
  }
  XTap* tap;
};

XTap* tap_of(CFMachPortRef port) { return const_cast<XTap*>(dynamic_cast<const XTap*>(port)); }

void select_raw_events(XTap* tap) {
  unsigned char input[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(input, XI_RawKeyPress);
  XISetMask(input, XI_RawKeyRelease);
  XISetMask(input, XI_RawButtonPress);
  XISetMask(input, XI_RawButtonRelease);
  XISetMask(input, XI_RawMotion);
  unsigned char devices[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(devices, XI_HierarchyChanged);
  XISetMask(devices, XI_DeviceChanged);
  XIEventMask masks[] = {{XIAllMasterDevices, sizeof input, input}, {XIAllDevices, sizeof devices, devices}};
  XISelectEvents(tap->display, DefaultRootWindow(tap->display), masks, 2);
  XFlush(tap->display);
}

}  // namespace

CFMachPortRef CGEventTapCreate(CGEventTapLocation, CGEventTapPlacement, CGEventTapOptions, CGEventMask events_of_interest,
                               CGEventTapCallBack callback, void* user_info) {
  if (!callback) return nullptr;
  // The tap's own failure line speaks of a macOS permission: say what this X session lacks.
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("[glimra] the X display cannot be opened for input: clicks, keys and scrolling are not followed\n", stderr);
    return nullptr;
  }
  int opcode = 0, first_event = 0, first_error = 0;
  int major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
      XIQueryVersion(display, &major, &minor) != Success || major < 2) {
    std::fputs("[glimra] the X server has no XInput 2: clicks, keys and scrolling are not followed\n", stderr);
    XCloseDisplay(display);
    return nullptr;
  }
  x11::tolerate_errors_on(display);
  auto* tap = new XTap();
  tap->display = display;
  tap->xi_opcode = opcode;
  tap->mask = events_of_interest;
  tap->callback = callback;
  tap->user_info = user_info;
  int xkb_opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
  if (XkbQueryExtension(display, &xkb_opcode, &tap->xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
    constexpr unsigned long kRepeatControls = XkbRepeatKeysMask | XkbPerKeyRepeatMask;
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbControlsNotify, kRepeatControls, kRepeatControls);
  } else {
    tap->xkb_event = -1;
  }
  load_scroll_axes(tap);
  load_button_map(tap);
  load_modifier_keys(tap);
  load_desktop_settings(tap);
  select_raw_events(tap);
  return tap;
}

void CGEventTapEnable(CFMachPortRef tap, bool enable) {
  if (XTap* t = tap_of(tap)) t->enabled.store(enable);
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex) {
  XTap* tap = tap_of(port);
  return tap ? new TapSource(tap) : nullptr;
}


}  // namespace host
