#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell::page_host {

// With GLIMRA_FRAME_STATS=1 in the environment, the page host says every few
// seconds how long the page's frame scripts and their paint took (median and
// 95th percentile); without it nothing is kept.
class FrameStats {
 public:
  static constexpr std::size_t kFramesPerReport = 600;

  explicit FrameStats(std::string page_name);
  bool enabled() const { return m_enabled; }
  void add(int64_t script_us, int64_t paint_us);

 private:
  std::string m_page_name;
  bool m_enabled;
  std::vector<int64_t> m_script;
  std::vector<int64_t> m_paint;
};

}  // namespace shell::page_host
