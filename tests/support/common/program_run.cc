/*
 * Forks and execs a program with its output sent to files in a temporary directory, polls for its
 * end until a deadline, then reads the files back. Files rather than pipes mean that a child with
 * much output cannot block while the parent only polls.
 */
#include "tests/support/common/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/common/temp_dir.h"

namespace qvtest {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ProgramRun RunToCompletion(const std::vector<std::string>& argv, const std::string& cwd, int timeout_ms) {
  TempDir capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  // Everything is prepared before the fork: the test may have threads.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProgramRun run;
  // Without this check args[0] would be the null terminator; the exit code stays -1.
  if (argv.empty()) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A child that cannot be set up exits with 126, and one whose execv fails with 127, so the
    // caller sees either as an ordinary exit code.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // What was written before the kill is still returned, while exit_code keeps its initial -1.
      run.out = Slurp(out_path);
      run.err = Slurp(err_path);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by SIGTERM (15) gives 128 + 15 = 143.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = Slurp(out_path);
  run.err = Slurp(err_path);
  return run;
}

}  // namespace qvtest
