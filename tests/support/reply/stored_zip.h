// A zip archive written by hand, its entries stored uncompressed, for the
// archives no honest packer makes: names with "../" or a leading "/", and
// symbolic links (Unix entries whose data is the link's target).
#pragma once

#include <string>
#include <vector>

namespace qvtest {

struct ZipEntry {
  std::string name;
  std::string data;      // the file's bytes, or a link's target
  bool symlink = false;  // stored with the Unix mode of a symbolic link
};

// The bytes of a zip file holding `entries` in order.
std::string BuildStoredZip(const std::vector<ZipEntry>& entries);

}  // namespace qvtest
