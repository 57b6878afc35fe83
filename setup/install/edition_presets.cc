#include "setup/install/edition_presets.h"

namespace setup {

const SetupEdition& Os2Edition() {
  static const SetupEdition edition{
      "The Quorvane Mail Door/Maximus-OS/2",
      "Maximus-OS/2 v3.x",
      "QVDOOR.CMD",
      "QVMAIL2",
      {records::ArchiverEntry{.name = "ZIP", .description = "ZIP v2.x", .hotkey = 'Z',
                              .compress_command = "ZIP.EXE -j @F @I",
                              .decompress_command = "UNZIP.EXE -j @F", .default_flag = 1},
       records::ArchiverEntry{.name = "LZH", .description = "LHarc", .hotkey = 'L',
                              .compress_command = "LH.EXE a @F @I",
                              .decompress_command = "LH.EXE e @F", .default_flag = 0},
       std::nullopt},
      std::nullopt,
  };
  return edition;
}

const SetupEdition& DosEdition() {
  static const SetupEdition edition{
      "The Quorvane Mail Door/Maximus",
      "Maximus v3.x",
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
