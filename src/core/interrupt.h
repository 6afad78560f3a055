// The one record of a termination signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// that has arrived and not yet ended the program. A signal handler records
// it; every wait that could block for long (a key read, a printer or a pipe
// that takes no bytes) looks at it and gives way.
#pragma once

#include <csignal>

namespace kalvo {

// Thrown by a wait that gave way to a recorded signal. The program unwinds,
// restoring the terminal and removing temporary files, and ends with the
// status a shell gives a process killed by that signal.
struct Interrupted {
  int signal = 0;
  int ExitStatus() const { return 128 + signal; }
};

namespace interrupt_detail {
inline volatile std::sig_atomic_t gRecordedSignal = 0;
}

// Async-signal-safe: called from a signal handler.
inline void RecordSignal(int sig) { interrupt_detail::gRecordedSignal = sig; }

// The recorded signal, or 0.
inline int RecordedSignal() { return interrupt_detail::gRecordedSignal; }

// Forgets the record (a test that has seen its signal handled).
inline void ClearRecordedSignal() { interrupt_detail::gRecordedSignal = 0; }

// Throws Interrupted when a signal is recorded.
inline void ThrowIfInterrupted() {
  if (const int sig = RecordedSignal(); sig != 0) throw Interrupted{sig};
}

}  // namespace kalvo
