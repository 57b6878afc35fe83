// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace qvtest {

class TempDir {
 public:
  // Creates a new directory under $QV_TEST_TMP (or $TMPDIR, or /tmp).
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's Linux path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file below the directory (parents are created); returns its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;
  // Reads a file below the directory; empty when it is missing.
  std::string ReadFile(const std::string& name) const;

 private:
  std::string path_;
};

// Changes the current directory for the lifetime of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

// Sets (or, with nullptr, unsets) an environment variable for the lifetime of
// the object.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace qvtest
