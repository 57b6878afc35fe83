/*
 * Gives a test its own directory and temporary changes to the working directory and the
 * environment, each undone by a destructor. Objects of one kind that overlap must end in reverse
 * order of creation, since each restores the state it found when it was built.
 */
#include "tests/support/common/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qvtest {

namespace {

std::string BaseTempDir() {
  for (const char* var : {"QV_TEST_TMP", "TMPDIR"}) {
    const char* v = std::getenv(var);
    // A variable that is set but empty counts as unset, and the next candidate is tried.
    if (v != nullptr && *v != '\0') return v;
  }
  return "/tmp";
}

}  // namespace

TempDir::TempDir() {
  std::error_code ec;
  std::filesystem::create_directories(BaseTempDir(), ec);
  std::string templ = BaseTempDir() + "/qvtest-XXXXXX";
  // mkdtemp writes the unique name over the X's in templ itself, so path_ can be taken from it
  // only afterwards.
  if (mkdtemp(templ.data()) == nullptr) std::abort();
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal instead of throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path full = std::filesystem::path(path_) / name;
  std::error_code ec;
  std::filesystem::create_directories(full.parent_path(), ec);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string TempDir::ReadFile(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  // A missing file inserts nothing here, so the result is the empty string.
  s << in.rdbuf();
  return s.str();
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  std::error_code ec;
  old_ = std::filesystem::current_path(ec).string();
  if (chdir(dir.c_str()) != 0) std::abort();
}

ScopedChdir::~ScopedChdir() {
  // Going on in the wrong directory would mislead later tests, so the process ends instead.
  if (chdir(old_.c_str()) != 0) std::abort();
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. had_old_
  // tells a variable that was set to "" from one that was not set.
  if (const char* v = std::getenv(name.c_str())) {
    had_old_ = true;
    old_ = v;
  }
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_old_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace qvtest
