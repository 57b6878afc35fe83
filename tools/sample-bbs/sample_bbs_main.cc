// qv_sample_bbs: writes the sample system into a new or empty directory and
// says how to run the door on it. The protocol module copied as
// QVMAIL2.OVR is the one given, else the one this build made.
//
//   qv_sample_bbs DIRECTORY [PROTOCOL-MODULE]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/sample-bbs/sample_install.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qv_sample_bbs DIRECTORY [PROTOCOL-MODULE]\n");
    return 2;
  }
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(argv[1], error);
  // Never written over: a sample lands only in a directory of its own.
  if (error || (std::filesystem::exists(dir, error) && !std::filesystem::is_empty(dir, error))) {
    std::fprintf(stderr, "qv_sample_bbs: %s exists and is not an empty directory\n", argv[1]);
    return 1;
  }
  try {
    qvtool::SampleInstall sample(dir.lexically_normal().string());
    sample.protocol_module = argc == 3 ? argv[2] : QV_BUILT_PROTOCOL_MODULE;
    sample.Write();
    std::printf("Sample BBS written to %s\n", sample.root.c_str());
    for (const qvtool::SampleAreaMail& area : sample.mail) {
      const qvtest::MessageAreaFields& a = sample.bbs.message_areas[area.area];
      std::printf("  area %-9s %-6s %zu messages\n", a.name.c_str(),
                  sample.IsMsgDirectory(area.area) ? "*.MSG" : "Squish", area.messages.size());
    }
    std::printf("Run the door there with %s=%s and -K for a local logon.\n", qvtool::kSampleDriveVariable,
                sample.root.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_sample_bbs: %s\n", e.what());
    return 1;
  }
  return 0;
}
