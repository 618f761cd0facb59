#pragma once

// A running Glimra whose sensing threads are not started, with the simulated
// sensing facilities reset, for driving the watchers' steps directly.
#include <string>
#include <vector>

#include "host/sim/sim_event_tap.h"
#include "host/sim/sim_power.h"
#include "host/sim/sim_system.h"
#include "host/sim/sim_workspace.h"
#include "test_app.h"

namespace glimra::testing {

class SensingTest : public ::testing::Test {
 protected:
  SensingTest() {
    host::sim::reset_event_tap();
    host::sim::reset_power();
    host::sim::reset_system();
    host::sim::reset_workspace();
    m_app = std::make_unique<TestApp>();
    m_app->platform->emitted.clear();
    host::sim::clear_calls();
  }

  // The payloads sent with this event since the last call, in order.
  std::vector<std::string> take(const std::string& event) { return m_app->platform->take_emitted(event); }

  void set_enabled_flag(bool on) { m_app->state->enabled.store(on); }

  shell::AppHandle handle() const { return m_app->handle(); }
  TestApp& app() { return *m_app; }

 private:
  std::unique_ptr<TestApp> m_app;
};

using Lines = std::vector<std::string>;

}  // namespace glimra::testing
