#include "shell/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace shell {
namespace {

struct FatalSignal {
  int number;
  const char* line;
};

// The lines are written whole from the handler: nothing there may allocate or format.
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "[glimra] ended by signal SIGSEGV (invalid memory access)\n"},
    {SIGABRT, "[glimra] ended by signal SIGABRT (aborted)\n"},
    {SIGFPE, "[glimra] ended by signal SIGFPE (arithmetic fault)\n"},
    {SIGILL, "[glimra] ended by signal SIGILL (illegal instruction)\n"},
    {SIGBUS, "[glimra] ended by signal SIGBUS (bus error)\n"},
};

void on_fatal_signal(int number) {
  for (const FatalSignal& fatal : kFatalSignals) {
    if (fatal.number != number) continue;
    ssize_t written = ::write(STDERR_FILENO, fatal.line, std::strlen(fatal.line));
    (void)written;
  }
  // Raised again, the signal ends the process with its own status (and core
  // dump) once the handlers return. This handler may have been called by
  // another one (JavaScriptCore installs its own over it and calls it for the
  // faults that are not its own), whose reset on entry leaves that other one in
  // place: the default is put back here.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  ::raise(number);
}

}  // namespace

void report_fatal_signals() {
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const FatalSignal& fatal : kFatalSignals) sigaction(fatal.number, &action, nullptr);
}

}  // namespace shell
