// A program run to its end as a test's child: standard input from
// /dev/null, standard output and error each collected on their own, the
// exit code (128 + signal for a signal, -1 when it did not end in time and
// was killed).
#pragma once

#include <string>
#include <vector>

namespace qvtest {

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) in `cwd` with the test's environment.
ProgramRun RunToCompletion(const std::vector<std::string>& argv, const std::string& cwd, int timeout_ms = 120000);

}  // namespace qvtest
