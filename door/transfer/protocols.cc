/*
 * Lets the caller choose a transfer protocol by key and copies the choice into the session, where
 * the control file and command builders read it. ProtocolMenu lists the built-in slots that pass
 * Offered and the external entries with a hotkey, then hands keys to SelectProtocol until one is
 * accepted. SelectProtocol also records key and name in the user record given to it; when it finds
 * no match it changes nothing.
 */
#include "door/transfer/protocols.h"

#include <string>

#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/state/session_state.h"

namespace door {

namespace {

constexpr std::size_t kProtocolNameMax = 20;
constexpr std::size_t kMenuNameWidth = 25;

bool Offered(const records::DoorConfig& config, std::size_t slot) {
  // The bit comes from the table because it does not follow the slot: slot 1 has 0x04 and slot 2
  // has 0x02.
  return config.internal_hotkeys[slot] != 0 && (config.internal_protocols & kInternalProtocolTable[slot].mask_bit) != 0;
}

void Remember(char key, const std::string& name, records::DoorUser& user) {
  user.protocol_hotkey = key;
  user.protocol_name = name;
}

void MenuRule() {
  SetColor(9);
  PrintLine(std::string(34, '\xC4'));
}

}  // namespace

bool SelectProtocol(char key, const records::DoorConfig& config, records::DoorUser& user) {
  if (key == 0) return false;
  SessionState& s = Session();
  for (std::size_t slot = 0; slot < kInternalProtocolTable.size(); ++slot) {
    // A disabled slot is skipped rather than ending the search, so an external entry with the same
    // key can still match.
    if (config.internal_hotkeys[slot] != key || !Offered(config, slot)) continue;
    const InternalProtocol& p = kInternalProtocolTable[slot];
    s.protocol_internal = true;
    s.protocol_batch = p.batch;
    s.protocol_name = p.name;
    s.receive_command = p.receive_verb;
    s.send_command = p.send_verb;
    Remember(key, s.protocol_name, user);
    return true;
  }
  for (const records::ProtocolEntry& entry : config.protocols) {
    if (entry.hotkey == 0 || entry.hotkey != key) continue;
    s.protocol_internal = false;
    s.protocol_batch = entry.IsBatch();
    s.protocol_name = entry.description.substr(0, kProtocolNameMax);
    s.receive_command = entry.receive_command;
    s.send_command = entry.send_command;
    Remember(key, s.protocol_name, user);
    return true;
  }
  return false;
}

void ShowProtocolLine(char key, const char* name, bool batch) {
  SetColor(14);
  PrintText(std::string(1, key));
  SetColor(7);
  PrintText(") ");
  std::string shown(name);
  support::FitToWidth(shown, kMenuNameWidth);
  PrintText(shown);
  if (batch) {
    SetColor(14);
    PrintText("   *");
  }
  PrintLine("");
}

void ProtocolMenu(const records::DoorConfig& config, records::DoorUser& user) {
  PrintLine("");
  SetColor(15);
  PrintLine("Protocol Description         Batch");
  MenuRule();
  for (std::size_t slot : kProtocolMenuOrder) {
    if (!Offered(config, slot)) continue;
    const InternalProtocol& p = kInternalProtocolTable[slot];
    ShowProtocolLine(config.internal_hotkeys[slot], p.name, p.batch);
  }
  for (const records::ProtocolEntry& entry : config.protocols) {
    if (entry.hotkey == 0) continue;
    ShowProtocolLine(entry.hotkey, entry.description.c_str(), entry.IsBatch());
  }
  MenuRule();
  SetColor(15);
  PrintText("Select: ");
  for (;;) {
    SetColor(11);
    const int key = GetMenuChoice();
    if (key == 0 || key == '\r' || key == '\n') return;
    // The range test comes before the narrowing cast; without it 0x141 would become 0x41 and
    // select the protocol under "A".
    if (key < 0 || key > 0xFF || !SelectProtocol(static_cast<char>(key), config, user)) continue;
    // With hotkeys off only the line end is printed.
    PrintLine(Session().hotkeys ? std::string(1, static_cast<char>(key)) : std::string());
    return;
  }
}

}  // namespace door
