// Starts a program as a child process with its output going to files, and waits for it. The
// end-to-end tests run korvex-host and korvex-bare-host with it.
#pragma once

#include <string>
#include <vector>

#include "platform/wide.h"

namespace e2e {

struct ChildResult {
  bool Started = false;
  std::string Error;      // why it did not start or was stopped
  int ExitCode = -1;
  std::string Output;     // standard output
  std::string Errors;     // standard error
};

// Runs PROGRAM (a full path: under Wine its Windows path) with ARGS and waits for it to end.
// A child that has not ended after a generous guard time is killed and reported as an error,
// so that a hung child fails the test instead of hanging it.
ChildResult RunChild(const WideString& program, const std::vector<WideString>& args);

}  // namespace e2e
