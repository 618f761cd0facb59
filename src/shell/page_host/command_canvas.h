#pragma once

#include <vector>

#include "shell/page_host/canvas/changed_pixels.h"
#include "shell/page_host/canvas/command_buffer.h"
#include "shell/page_host/canvas/replayer.h"
#include "shell/page_host/page_canvas.h"

namespace shell::page_host {

// The page's 2D context as the command encoder and the cairo replayer: a
// frame's commands are kept when the page flushes them and drawn when the
// frame has ended. The damage it gives back holds only pixels that changed.
class CommandCanvas : public PageCanvas {
 public:
  CommandCanvas();
  JSCValue* native_object(JSCContext* context) override { return m_buffer.make_native(context); }
  std::vector<cairo_rectangle_int_t> replay(cairo_t* cr) override;
  void reset() override {
    m_replayer.reset();
    m_changes.reset();
    m_frame.clear();
  }

 private:
  canvas::CommandBuffer m_buffer;
  canvas::Replayer m_replayer;
  canvas::ChangedPixels m_changes;
  std::vector<double> m_frame;
};

}  // namespace shell::page_host
