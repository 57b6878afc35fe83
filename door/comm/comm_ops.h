// The one way door code reaches the caller's line: a table of operations
// that the edition's binding fills, and four dispatchers that pick the
// binding by the session's comm kind.
#pragma once

#include "door/state/startup_failure.h"

namespace door {

struct CommOps {
  int (*carrierDetect)() = nullptr;        // non-zero while the carrier is there
  void (*close)(int keep_dtr) = nullptr;   // ends the door's use of the line
  int (*setDtr)(int on) = nullptr;
  void (*setFlowControl)(int bits) = nullptr;
  void (*drainOutput)() = nullptr;         // returns when sent or after the time-out
  void (*suspend)() = nullptr;             // a child program gets the port
  int (*inputWaiting)() = nullptr;         // received bytes waiting
  void (*purgeInput)() = nullptr;
  void (*purgeOutput)() = nullptr;
  int (*readChar)() = nullptr;             // one byte, 0 when the read fails
  void (*resume)() = nullptr;              // the door takes the port back
  void (*reserved)() = nullptr;
  void (*writeChar)(int c) = nullptr;
  void (*writeString)(const char* text) = nullptr;  // NUL-terminated, sent without its NUL
  void (*writeLine)(const char* text) = nullptr;    // the text and CR LF
};

// The table in use.
CommOps& Comm();

// The edition's dispatchers (each edition layer defines them).
// Opens the line of the session's comm kind; a failure is returned for main
// to report (the message has been shown on the local screen already when
// the binding failed).
StartupResult CommOpen();
// The three dispatchers: comm kind 0 (and any kind without a binding) does
// nothing and returns 0.
int CommClose(int keep_dtr);
int CommSuspend();
int CommResume();

// Shows a binding's start-up failure on the local screen, through the sink
// the console installs (SetLocalFailureSink).
void ReportLocalFailure(const char* text);

}  // namespace door
