#pragma once

namespace shell {

// A fatal signal (SEGV, ABRT, FPE, ILL, BUS) writes one "[glimra] " line naming
// it, then takes its default action, so the process ends as it would have.
void report_fatal_signals();

}  // namespace shell
