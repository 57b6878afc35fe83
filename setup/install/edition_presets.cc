#include "setup/install/edition_presets.h"

namespace setup {

const SetupEdition& Os2Edition() {
  // The archivers and the external protocol are programs a Linux system
  // has. The door hands the compress command the archive and the packet's
  // files as absolute paths and runs it in its own directory; it hands the
  // decompress command the reply packet and the work directory, and runs
  // it in the work directory.
  static const SetupEdition edition{
      "The Quorvane Mail Door for Maximus on Linux",
      "Maximus v3.x on Linux",
      "qvsetup2",
      "QVDOOR.CMD",
      "QVMAIL2",
      {records::ArchiverEntry{.name = "ZIP", .description = "Zip (zip/unzip)", .hotkey = 'Z',
                              .compress_command = "zip -j -q @F @I",
                              .decompress_command = "unzip -o -j -qq @F -d @I", .default_flag = 1},
       records::ArchiverEntry{.name = "ARJ", .description = "ARJ (arj)", .hotkey = 'J',
                              .compress_command = "arj a -e -y @F @I",
                              .decompress_command = "arj e -y @F @I", .default_flag = 0},
       std::nullopt},
      // One file at a time: sz takes no list file.
      records::ProtocolEntry{.description = "Zmodem (lrzsz)", .hotkey = 'L',
                             .receive_command = "rz -b -y", .send_command = "sz -b %F", .flags = 0},
      CommandFileStyle::kShellScript,
      true,
      "qvmail2",
      "qvproto",
      "QVMAIL2.OVR",
      support::PathStyle::kLinux,
      false,
  };
  return edition;
}

const SetupEdition& DosEdition() {
  static const SetupEdition edition{
      "The Quorvane Mail Door/Maximus",
      "Maximus v3.x",
      "QVSETUP",
      "QVDOOR.BAT",
      "QVMAIL",
      {records::ArchiverEntry{.name = "ZIP", .description = "PKZip v2.04g", .hotkey = 'Z',
                              .compress_command = "PKZIP.EXE @F @I",
                              .decompress_command = "PKUNZIP.EXE @F @I", .default_flag = 1},
       records::ArchiverEntry{.name = "LZH", .description = "LHArc v2.13", .hotkey = 'L',
                              .compress_command = "LHA.EXE a /m @F @I",
                              .decompress_command = "LHA.EXE e @F @I", .default_flag = 0},
       records::ArchiverEntry{.name = "ARJ", .description = "ARJ v2.30", .hotkey = 'J',
                              .compress_command = "ARJ.EXE a -e @F @I",
                              .decompress_command = "ARJ.EXE e @F @I", .default_flag = 0}},
      records::ProtocolEntry{.description = "DSZ/MobyTurbo", .hotkey = 'D',
                             .receive_command = "dsz port %P rz -m %F",
                             .send_command = "dsz port %P sz -m %F", .flags = records::kProtocolBatch},
  };
  return edition;
}

}  // namespace setup
