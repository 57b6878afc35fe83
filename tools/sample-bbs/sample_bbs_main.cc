// qv_sample_bbs: writes the sample system into a new or empty directory and
// says how to run the door on it.
//
//   qv_sample_bbs [--door-files DIR] DIRECTORY [PROTOCOL-MODULE]
//
// DIR holds the caller's help files and intro screens to copy (by default
// those the build made); the protocol module copied as QVMAIL2.OVR is the
// one given, else the one this build made.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/sample-bbs/sample_install.h"

int main(int argc, char** argv) {
  std::string door_files = qvtool::BuiltDoorFilesDirectory();
  const char* target = nullptr;
  const char* module = nullptr;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    const std::string arg = argv[i];
    if (arg == "--door-files" && i + 1 < argc) {
      door_files = argv[++i];
    } else if (arg.empty() || arg[0] == '-') {
      usage = true;
    } else if (target == nullptr) {
      target = argv[i];
    } else if (module == nullptr) {
      module = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage || target == nullptr) {
    std::fprintf(stderr, "usage: qv_sample_bbs [--door-files DIR] DIRECTORY [PROTOCOL-MODULE]\n");
    return 2;
  }
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(target, error);
  // Never written over: a sample lands only in a directory of its own.
  if (error || (std::filesystem::exists(dir, error) && !std::filesystem::is_empty(dir, error))) {
    std::fprintf(stderr, "qv_sample_bbs: %s exists and is not an empty directory\n", target);
    return 1;
  }
  try {
    qvtool::SampleInstall sample(dir.lexically_normal().string());
    sample.protocol_module = module != nullptr ? module : QV_BUILT_PROTOCOL_MODULE;
    sample.door_files = door_files;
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
