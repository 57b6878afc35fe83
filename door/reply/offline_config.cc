/*
 * Applies the configuration a caller sends in a reply packet to the user record and to the running
 * session. ProcessOfflineConfig takes the .OLC text file when it opens and the .PDQ binary file
 * otherwise; both paths go through the same setters, then show the resulting settings and, when
 * the file asks for it, replace the area selections. The .OLC global section is read twice, first
 * to learn which lists it replaces and then to apply its keys, and the area sections are read on
 * from there. User and session must be set; the area list may be null.
 */
#include "door/reply/offline_config.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "common/support/config_text.h"
#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/packet/packet_password.h"
#include "door/reply/reply_files.h"
#include "platform/bytes/byte_field.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr std::size_t kOlcLineMax = 256;
constexpr std::uint32_t kSelectionPauseMs = 2000;
// The scan-mode bits: UnselectFreeAreas clears these and SelectAreaByTag sets none but these, so a
// mode cannot touch a node's other flags.
constexpr std::uint8_t kNodeModes = kNodePersonal | kNodePersonalAndAll;

void Show(const OfflineConfigTarget& target, int colour, std::string_view text) {
  if (target.show) {
    target.show(colour, text);
    return;
  }
  SetColor(colour);
  PrintText(text);
}

// Control characters would reach the caller's screen and the packets as
// terminal codes; such names and macros are not taken.
bool HasControl(std::string_view text) {
  for (char c : text) {
    // The cast keeps bytes from 0x80 up from being negative, and so refused as control characters,
    // where char is signed.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && support::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The record and the session hold the setting separately; with the record alone changed, the call
// under way would keep the old value.
void SetHotkeys(const OfflineConfigTarget& t, bool on) {
  t.user->hotkeys = on;
  t.session->hotkeys = on;
}

void SetExpert(const OfflineConfigTarget& t, bool on) {
  t.user->expert = on;
  t.session->expert = on;
}

// The session's graphics kind follows the setting for the rest of the call.
void SetGraphics(const OfflineConfigTarget& t, bool on) {
  t.user->graphics_off = !on;
  t.session->graphics_off = !on;
  t.session->graphics_kind = on ? kGraphicsAnsi : kGraphicsPlain;
}

void SetOption(const OfflineConfigTarget& t, std::uint16_t bits, bool on) {
  if (on) {
    t.user->options = static_cast<std::uint16_t>(t.user->options | bits);
  } else {
    t.user->options = static_cast<std::uint16_t>(t.user->options & ~bits);
  }
  t.session->caller_flags = t.user->options;
}

// Refused passwords leave the old one; an empty one removes it.
void SetPassword(const OfflineConfigTarget& t, std::string_view password, std::uint8_t kind) {
  if (password.empty()) {
    t.user->password.clear();
    t.user->password_kind = 0;
    return;
  }
  // A kind outside 1 to 3 can come from a .PDQ header. The whole password is judged before it is
  // cut to kOfflinePasswordMax.
  if (kind < 1 || kind > 3 || !IsStorablePacketPassword(password)) return;
  t.user->password = std::string(password.substr(0, kOfflinePasswordMax));
  t.user->password_kind = kind;
}

// The lists a global section names at least once: only those it replaces,
// so that a file that speaks of areas alone leaves the caller's keywords,
// filters and macros as they were.
struct OlcListKeys {
  bool keywords = false, filters = false, macros = false;
};

// Leaves the reader at the section's end, so ApplyOlcFile must seek back before it applies the
// keys. The value is not looked at: a lone Keyword line whose value is later refused still empties
// the keyword list.
OlcListKeys ListKeysInSection(dosfs::TextReader& file) {
  OlcListKeys present;
  std::string line, key, value;
  while (support::ReadSectionLine(line, kOlcLineMax, file)) {
    if (!support::SplitKeyValue(line, key, value)) continue;
    present.keywords = present.keywords || support::EqualsNoCase(key, "Keyword");
    present.filters = present.filters || support::EqualsNoCase(key, "Filter");
    present.macros = present.macros || support::EqualsNoCase(key, "Macro");
  }
  return present;
}

void ClearLists(records::DoorUser& user, const OlcListKeys& lists) {
  if (lists.keywords) {
    for (auto& k : user.keywords) k.clear();
  }
  if (lists.filters) {
    for (auto& f : user.filters) f.clear();
  }
  if (lists.macros) {
    for (auto& m : user.macros) m.clear();
    user.auto_macros.fill(0);
  }
}

// The numeric value of MaxPacketSize in bytes; none for anything that is
// not a plain number or would not fit the record's field.
bool ParsePacketSize(std::string_view text, std::int32_t& bytes) {
  if (text.empty() || !support::IsAllDigits(text)) return false;
  constexpr std::int64_t kMaxKilo = std::numeric_limits<std::int32_t>::max() / 1000;
  std::int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Tested at each digit, so a long row of digits cannot overflow the sum. The limit is 2147483:
    // that gives 2147483000 bytes, and 2147484 is refused.
    if (value > kMaxKilo) return false;
  }
  bytes = static_cast<std::int32_t>(value * 1000);
  return true;
}

struct OlcLists {
  std::size_t keywords = 0, filters = 0, macros = 0;
};

void ApplyListEntry(std::array<std::string, records::kKeywordCount>& list, std::size_t& used, std::string_view value) {
  // A refused entry does not advance used, so the entries taken stay without gaps from place 0.
  if (used >= list.size() || HasControl(value)) return;
  list[used++] = std::string(value.substr(0, kOfflineKeywordMax));
}

void ApplyMacro(const OfflineConfigTarget& t, OlcLists& lists, std::string_view value) {
  if (lists.macros >= records::kMacroCount) return;
  // The prefix goes before the cut to kOfflineMacroMax and does not count toward it: "Auto, hello"
  // is stored as "hello" with its flag set to 1.
  const bool automatic = StartsNoCase(value, "Auto,");
  if (automatic) value = SkipBlanks(value.substr(5));
  if (HasControl(value)) return;
  t.user->macros[lists.macros] = std::string(value.substr(0, kOfflineMacroMax));
  t.user->auto_macros[lists.macros] = automatic ? 1 : 0;
  ++lists.macros;
}

void ApplyOlcPassword(const OfflineConfigTarget& t, std::string_view value) {
  struct Prefix {
    std::string_view text;
    std::uint8_t kind;
  };
  static constexpr Prefix kPrefixes[] = {{"Door,", 1}, {"Reader,", 2}, {"Both,", 3}};
  for (const Prefix& p : kPrefixes) {
    if (StartsNoCase(value, p.text)) {
      SetPassword(t, SkipBlanks(value.substr(p.text.size())), p.kind);
      return;
    }
  }
  // A value with none of the prefixes ends here, and the empty password removes the stored one; so
  // does a prefix with nothing after it. "Both,abc" instead passes abc on with kind 3.
  SetPassword(t, {}, 0);
}

// One key line of the global section; AreaChanges is handed back.
void ApplyGlobalKey(const OfflineConfigTarget& t, OlcLists& lists, std::string_view key, std::string_view value,
                    bool& area_changes) {
  const bool on = support::ParseBoolean(nullptr, value);
  auto is = [&](std::string_view name) { return support::EqualsNoCase(key, name); };
  if (is("MenuHotkeys")) {
    SetHotkeys(t, on);
  } else if (is("ExpertMenus")) {
    SetExpert(t, on);
  } else if (is("AreaChanges")) {
    area_changes = on;
  } else if (is("SkipUserMsgs")) {
    SetOption(t, records::kUserSkipOwnMessages, on);
  } else if (is("ExtendedInfo")) {
    // Turning it on needs the access the session start granted.
    if (!on || t.session->extended_info_allowed) {
      t.user->extended_info = on;
      t.session->extended_info = on;
    }
  } else if (is("NumericExtensions")) {
    SetOption(t, records::kUserNumericExtensions, on);
  } else if (is("NewFileList")) {
    const bool ansi = support::EqualsNoCase(value, "ANSI");
    const bool text = support::EqualsNoCase(value, "TEXT");
    // ANSI clears both bits, TEXT sets kUserPlainNewFiles alone, and another value sets both,
    // which ShowOfflineConfig shows as Off because it tests kUserNoNewFiles first.
    SetOption(t, records::kUserNoNewFiles, !ansi && !text);
    SetOption(t, records::kUserPlainNewFiles, !ansi);
  } else if (is("DoorGraphics")) {
    SetGraphics(t, on);
  } else if (is("MaxPacketSize")) {
    std::int32_t bytes = 0;
    if (ParsePacketSize(value, bytes)) t.user->max_packet_bytes = bytes;
  } else if (is("Filter")) {
    ApplyListEntry(t.user->filters, lists.filters, value);
  } else if (is("Keyword")) {
    ApplyListEntry(t.user->keywords, lists.keywords, value);
  } else if (is("Macro")) {
    ApplyMacro(t, lists, value);
  } else if (is("Password")) {
    ApplyOlcPassword(t, value);
  }
}

bool IsForced(const AreaNode& node) { return (node.flags & (kNodeForced | kNodeStoredForced)) != 0; }

// SelectAreaByTag only adds mode bits, so the .OLC path clears them here, or an old personal mode
// would survive Scan ALL, whose mode is 0. The .PDQ tags carry no mode, and that path leaves the
// bits, so an area selected again keeps its mode. Forced areas are skipped altogether.
void UnselectFreeAreas(const OfflineConfigTarget& t, bool clear_modes) {
  for (AreaNode& node : t.areas->nodes()) {
    if (IsForced(node)) continue;
    node.selected = false;
    if (clear_modes) node.flags = static_cast<std::uint8_t>(node.flags & ~kNodeModes);
  }
}

void StoreSelections(const OfflineConfigTarget& t) {
  if (t.save_selections) t.save_selections();
  os2::DosSleep(kSelectionPauseMs);
}

// The tag of a "[tag]" line, or false when the line opens no section.
bool SectionTag(const std::string& line, std::string& tag) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  tag = line.substr(1, line.size() - 2);
  support::TrimBlanks(tag);
  return true;
}

// A mode of 0 is returned for ALL and for an unknown value alike, so the caller must look at
// selects. NONE gives false as well, and ApplyAreaSections tells it from an unknown word itself.
std::uint8_t ScanMode(std::string_view value, bool& selects) {
  selects = true;
  if (support::EqualsNoCase(value, "ALL")) return 0;
  if (support::EqualsNoCase(value, "PERSONLY")) return kNodePersonal;
  if (support::EqualsNoCase(value, "PERS+ALL")) return kNodePersonalAndAll;
  selects = false;
  return 0;
}

// Reads on from the end of the global section: each "[tag]" section's last
// recognised Scan value decides the area.
void ApplyAreaSections(const OfflineConfigTarget& t, dosfs::TextReader& file) {
  std::size_t handled = 0;
  std::string line, tag, key, value;
  bool in_section = false, recognised = false, selects = false;
  std::uint8_t mode = 0;
  // A section is settled when the next one opens, so finish runs once more after the loop for the
  // last. The count rises for selecting sections alone, even when the tag matches no area;
  // sections with Scan NONE do not use it up.
  auto finish = [&] {
    if (in_section && recognised && selects && handled++ < kOfflineAreaTagLimit) SelectAreaByTag(t, tag, mode);
  };
  while (file.ReadLine(line, kOlcLineMax)) {
    support::CleanConfigLine(line);
    std::string next_tag;
    if (SectionTag(line, next_tag)) {
      finish();
      tag = std::move(next_tag);
      in_section = true;
      // selects and mode may still hold the last section's values; finish does not look at them
      // until a Scan line sets recognised again.
      recognised = false;
      continue;
    }
    if (!in_section || !support::SplitKeyValue(line, key, value) || !support::EqualsNoCase(key, "Scan")) continue;
    bool this_selects = false;
    const std::uint8_t this_mode = ScanMode(value, this_selects);
    // An unknown value leaves the earlier one in force: PERSONLY followed by a misspelt word stays
    // personal, while PERSONLY followed by NONE selects nothing.
    if (this_selects || support::EqualsNoCase(value, "NONE")) {
      recognised = true;
      selects = this_selects;
      mode = this_mode;
    }
  }
  finish();
}

const char* OnOff(bool on) { return on ? "On " : "Off"; }

}  // namespace

// The image must hold kHeaderSize bytes, as nothing is checked here. The password comes out still
// scrambled, and ApplyPdqFile unscrambles it.
void DecodePdqHeader(const std::uint8_t* image, PdqHeader& out) {
  using namespace pdq_field;
  for (std::size_t i = 0; i < records::kKeywordCount; ++i) {
    out.keywords[i] = bytes::GetText(image + kKeywords + i * kKeywordSize, kKeywordSize);
    out.filters[i] = bytes::GetText(image + kFilters + i * kKeywordSize, kKeywordSize);
  }
  for (std::size_t i = 0; i < records::kMacroCount; ++i) {
    out.macros[i] = bytes::GetText(image + kMacros + i * kMacroSize, kMacroSize);
  }
  out.password = bytes::GetText(image + kPassword, kPasswordSize);
  out.password_kind = bytes::GetU8(image + kPasswordKind);
  out.flags = bytes::GetU16(image + kFlags);
}

void UnscramblePassword(std::string& text) {
  // Cut at the NUL first, so the field's filler is not unshifted as part of the password.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  text = UnshiftPacketText(text);
}

void ShowOfflineConfig(const OfflineConfigTarget& t) {
  const records::DoorUser& u = *t.user;
  Show(t, 15, "\r\n\r\nPerforming Offline Configuration\r\n");
  Show(t, 9, std::string(79, '\xC4') + "\r\n");
  const std::string gap(20, ' ');
  auto row = [&](std::string_view left, std::string_view left_value, std::string_view right,
                 std::string_view right_value) {
    Show(t, 10, left);
    Show(t, 7, left_value);
    Show(t, 10, gap + std::string(right));
    Show(t, 7, std::string(right_value) + "\r\n");
  };
  row("Menu Hotkeys: ", OnOff(u.hotkeys != 0), "Download Msgs From You  : ",
      OnOff((u.options & records::kUserSkipOwnMessages) == 0));
  row("Expert Menus: ", OnOff(u.expert != 0), "Extended Msg Information: ", OnOff(u.extended_info != 0));
  row("Color Menus : ", OnOff(u.graphics_off == 0), "Numeric Pkt Extensions  : ",
      OnOff((u.options & records::kUserNumericExtensions) != 0));
  const char* list = "Color Listing          ";
  if (u.options & records::kUserNoNewFiles) {
    list = "Off                    ";
  } else if (u.options & records::kUserPlainNewFiles) {
    list = "ASCII Listing          ";
  }
  // Shown in thousands, as ParsePacketSize takes it: 500000 bytes read 500K.
  const std::string size = u.max_packet_bytes == 0 ? "Off" : std::to_string(u.max_packet_bytes / 1000) + "K";
  Show(t, 10, "NewFile List: ");
  Show(t, 7, list);
  Show(t, 10, "Maximum Mail Packet Size: ");
  Show(t, 7, size + "\r\n");
  Show(t, 7, "\r\n");
}

bool SelectAreaByTag(const OfflineConfigTarget& t, std::string_view tag, std::uint8_t mode) {
  if (t.areas == nullptr || HasControl(tag)) return false;
  // Both tags are cut to the same length, so areas whose tags differ beyond it look alike, and the
  // first in the list is selected.
  tag = tag.substr(0, kOfflineAreaTagMax);
  auto& nodes = t.areas->nodes();
  AreaRecord record;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    bool loaded = false;
    if (t.load_area) {
      loaded = t.load_area(i, record);
    } else {
      t.areas->SetCurrent(i);
      loaded = t.areas->LoadCurrentArea(record);
    }
    if (!loaded) continue;
    if (!support::EqualsNoCase(std::string_view(record.tag).substr(0, kOfflineAreaTagMax), tag)) continue;
    AreaNode& node = nodes[i];
    node.selected = true;
    node.flags = static_cast<std::uint8_t>(node.flags | (mode & kNodeModes));
    char name[16];
    std::snprintf(name, sizeof name, "%-10.10s ", node.name.c_str());
    Show(t, 10, "Area ");
    Show(t, 14, name);
    Show(t, 13, mode == kNodePersonal ? "Pers    " : mode == kNodePersonalAndAll ? "P+All   " : "All     ");
    Show(t, 3, record.description + "\r\n");
    return true;
  }
  return false;
}

void ApplyOlcFile(const OfflineConfigTarget& t, dosfs::TextReader& file) {
  bool area_changes = false;
  if (support::FindConfigSection(kOlcGlobalSection, file)) {
    const std::int64_t section_start = file.Tell();
    ClearLists(*t.user, ListKeysInSection(file));
    // The keys are read again from the section's start; a reader that
    // cannot go back applies none of them.
    const bool rewound = file.Seek(section_start);
    OlcLists lists;
    std::string line, key, value;
    while (rewound && support::ReadSectionLine(line, kOlcLineMax, file)) {
      if (support::SplitKeyValue(line, key, value)) ApplyGlobalKey(t, lists, key, value, area_changes);
    }
  }
  ShowOfflineConfig(t);
  // area_changes stays false without a global section or when the reader could not go back, and
  // then the old selections stand. Unselecting must precede the area sections, or it would undo
  // what they select.
  if (!area_changes || t.areas == nullptr) return;
  UnselectFreeAreas(t, true);
  ApplyAreaSections(t, file);
  StoreSelections(t);
}

void ApplyPdqFile(const OfflineConfigTarget& t, dosfs::File& file) {
  std::uint8_t image[pdq_field::kHeaderSize];
  // A file shorter than the header changes nothing and shows nothing.
  if (file.Read(image, sizeof image) != static_cast<std::int64_t>(sizeof image)) return;
  PdqHeader pdq;
  DecodePdqHeader(image, pdq);
  records::DoorUser& u = *t.user;
  // A field with control characters is left empty rather than taken.
  auto take = [](const std::string& text, std::size_t max) {
    return HasControl(text) ? std::string() : support::UpperCased(std::string_view(text).substr(0, max));
  };
  // The header has room for the full lists, so they are replaced as a whole, empty entries
  // included, where an .OLC file replaces the lists it names.
  for (std::size_t i = 0; i < records::kKeywordCount; ++i) {
    u.keywords[i] = take(pdq.keywords[i], kOfflineKeywordMax);
    u.filters[i] = take(pdq.filters[i], kOfflineKeywordMax);
  }
  for (std::size_t i = 0; i < records::kMacroCount; ++i) u.macros[i] = take(pdq.macros[i], kOfflineMacroMax);
  // Must come before SetPassword, which tests the clear text for being empty and storable.
  UnscramblePassword(pdq.password);
  SetPassword(t, pdq.password, pdq.password_kind);
  SetHotkeys(t, (pdq.flags & kPdqHotkeys) != 0);
  SetExpert(t, (pdq.flags & kPdqExpert) != 0);
  SetGraphics(t, (pdq.flags & kPdqGraphics) != 0);
  SetOption(t, records::kUserSkipOwnMessages, (pdq.flags & kPdqSkipOwnMessages) != 0);
  ShowOfflineConfig(t);
  if ((pdq.flags & kPdqAreaList) == 0 || t.areas == nullptr) return;
  UnselectFreeAreas(t, false);
  std::uint8_t tag[pdq_field::kAreaTagSize];
  // The tags follow the header directly. The limit counts tags read, whether or not they match an
  // area, and a cut-off last tag ends the list.
  for (std::size_t n = 0; n < kOfflineAreaTagLimit; ++n) {
    if (file.Read(tag, sizeof tag) != static_cast<std::int64_t>(sizeof tag)) break;
    SelectAreaByTag(t, bytes::GetText(tag, sizeof tag), 0);
  }
  StoreSelections(t);
}

void ProcessOfflineConfig(const OfflineConfigTarget& t, std::string_view work_dir, std::string_view packet_id) {
  const std::string directory(work_dir);
  // Regular files of the packet only (a link could name a device that never
  // ends), and only so much of them as a configuration can hold.
  dosfs::TextReader olc;
  // An .OLC file that opens settles the matter: a .PDQ in the same packet is then not read.
  if (olc.Open(OpenPacketFile(directory, std::string(packet_id) + ".OLC"), kOlcFileMax)) {
    LogLine(kOfflineConfigLogLine, '=');
    ApplyOlcFile(t, olc);
    olc.Close();
    return;
  }
  dosfs::File pdq = OpenPacketFile(directory, std::string(packet_id) + ".PDQ");
  if (!pdq.IsOpen()) return;
  LogLine(kOfflineConfigLogLine, '=');
  ApplyPdqFile(t, pdq);
}

}  // namespace door
