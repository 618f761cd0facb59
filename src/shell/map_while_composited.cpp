/*
 * Show records the wish and maps only while the screen is composited, hide always unmaps, and a
 * screen change checks the wish again.
 */
#include "shell/map_while_composited.h"

#include <cstdio>

namespace shell {
namespace {

void say_no_compositor_once() {
  // Static, so the notice appears once per process, whichever instance reaches it.
  static bool said = false;
  if (said) return;
  said = true;
  std::fputs(
      "[glimra] no compositing manager is running on this screen: the character needs one (the desktop's own, or "
      "picom or xcompmgr) and is not drawn until one starts; the pointer stays visible\n",
      stderr);
}

}  // namespace

void MapWhileComposited::show() {
  m_wanted = true;
  screen_changed();
}

void MapWhileComposited::hide() {
  m_wanted = false;
  m_set_mapped(false);
}

void MapWhileComposited::screen_changed() {
  bool map = m_wanted && m_composited();
  m_set_mapped(map);
  if (m_wanted && !map) say_no_compositor_once();
}

}  // namespace shell
