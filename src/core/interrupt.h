// The one record of a termination signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT, ...)
// that has arrived and not yet ended the program. A signal handler records
// it; every wait that could block for long (a key read, a printer or a pipe
// that takes no bytes) looks at it and gives way.
#pragma once

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <iterator>
#include <span>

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

// The signals that end the program by default and that it may catch: each
// one removes a temporary file and restores the terminal before the end.
// (SIGXFSZ is ignored: a file-size limit is a write that fails.) Beside the
// named ones they are the real-time signals, whose numbers the C library
// gives only when the program runs; the list is made on the first call,
// which is never a signal handler's.
inline std::span<const int> EndingSignals() {
  struct List {
    int sig[NSIG]{};
    std::size_t n = 0;
    List() {
      for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                    SIGXCPU, SIGPOLL,
#ifdef SIGPWR
                    SIGPWR,
#endif
#ifdef SIGSTKFLT
                    SIGSTKFLT,
#endif
           }) {
        sig[n++] = s;
      }
      for (int s = SIGRTMIN; s <= SIGRTMAX && n < std::size(sig); ++s) sig[n++] = s;
    }
  };
  static const List list;
  return {list.sig, list.n};
}

// Holds off the ending signals while it lives, for a step that must not be
// cut in two. A signal that arrives meanwhile is delivered when it ends.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : EndingSignals()) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Around a call into a library that catches ending signals itself (METIS
// traps SIGTERM and SIGABRT and jumps out of its work on them): the ending
// signals are held off, so that none is lost to the library, and every
// action the library may have changed is put back as it was (the library
// puts back a handler with signal(), which resets it after one use) before
// a signal that arrived meanwhile is delivered.
class SignalsKeptFromLibrary {
 public:
  SignalsKeptFromLibrary() {
    for (std::size_t i = 0; i < Count(); ++i) sigaction(Signal(i), nullptr, &actions_[i]);
  }
  ~SignalsKeptFromLibrary() {
    for (std::size_t i = 0; i < Count(); ++i) sigaction(Signal(i), &actions_[i], nullptr);
  }
  SignalsKeptFromLibrary(const SignalsKeptFromLibrary&) = delete;
  SignalsKeptFromLibrary& operator=(const SignalsKeptFromLibrary&) = delete;

 private:
  static std::size_t Count() { return EndingSignals().size() + 1; }
  static int Signal(std::size_t i) { return i < EndingSignals().size() ? EndingSignals()[i] : SIGABRT; }
  struct sigaction actions_[NSIG + 1]{};
  EndingSignalsHeld held_;  // from before the actions are read until after they are put back
};

}  // namespace kalvo
