// Another process that cuts a file short when told, taking no lock and
// asking nobody, as a careless packer of a message base would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qvtest {

class FileCutter {
 public:
  // Starts the process for the file at `linux_path`.
  explicit FileCutter(std::string linux_path);
  ~FileCutter();
  FileCutter(const FileCutter&) = delete;
  FileCutter& operator=(const FileCutter&) = delete;

  bool started() const { return pid_ > 0; }
  // Has the other process cut the file to `size` bytes; true once it has.
  bool CutTo(std::uint64_t size);

 private:
  int orders_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = 0;
};

}  // namespace qvtest
