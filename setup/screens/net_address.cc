// Parsing and editing network addresses on the setup screens.
#include "setup/screens/net_address.h"

#include <cstdio>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "video/form.h"

namespace setup {
namespace {

// Turns address text into numbers and back, and runs the form field that edits an address. The
// field check, ParseNetAddress, is given only the text, so EditNetAddress leaves the stored
// address and the note's help topic in an AddressEdit that current_edit points to. The check
// parses into a copy with ApplyNetAddress and leaves the outcome in result, which EditNetAddress
// copies out once the form is accepted.
constexpr std::uint32_t kMaxPart = 0xFFFF;

enum class Part { kZone, kNet, kNode, kPoint };

void Store(support::FidoAddress& address, Part part, std::uint16_t value) {
  switch (part) {
    case Part::kZone: address.zone = value; break;
    case Part::kNet: address.net = value; break;
    case Part::kNode: address.node = value; break;
    case Part::kPoint: address.point = value; break;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The address under edit: the check starts from the stored address every
// time, so a text refused once leaves nothing behind in the next attempt.
struct AddressEdit {
  support::FidoAddress original;
  support::FidoAddress result;
  int note_help = 0;
};
AddressEdit* current_edit = nullptr;

}  // namespace

std::int16_t ParseNetAddress(const char* text) {
  // With no edit running, any text is accepted and nothing is stored.
  if (current_edit == nullptr) return 0;
  support::FidoAddress parsed = current_edit->original;
  if (!ApplyNetAddress(text, parsed)) {
    ShowNote(kInvalidAddressNote, kWarningAttr, current_edit->note_help);
    return 1;
  }
  current_edit->result = parsed;
  // Shows the completed address in the field: "2/3" typed over 1:100/50.0 becomes "1:2/3.0".
  video::SetFormFieldText(1, FormatNetAddress(parsed).c_str());
  return 0;
}

std::string FormatNetAddress(const support::FidoAddress& address) {
  char text[32];
  // Four parts of up to 65535 and three separators need 23 characters and the closing null, which
  // fits the buffer.
  std::snprintf(text, sizeof text, "%u:%u/%u.%u", address.zone, address.net, address.node, address.point);
  return text;
}

bool ApplyNetAddress(std::string_view text, support::FidoAddress& address) {
  std::string trimmed(text);
  support::TrimBlanks(trimmed);
  if (trimmed.empty()) return false;
  // A number with no separator before or after it is the node. Each separator files the number
  // before it and names the part expected next, so "1:2/3" stores zone 1, net 2 and then node 3.
  Part part = Part::kNode;
  std::size_t i = 0;
  for (;;) {
    std::uint32_t value = 0;
    const std::size_t start = i;
    while (i < trimmed.size() && IsDigit(trimmed[i])) {
      value = value * 10 + static_cast<std::uint32_t>(trimmed[i] - '0');
      // Checked after every digit, so the value never exceeds 655359 and cannot overflow 32 bits,
      // however long the number.
      if (value > kMaxPart) return false;
      ++i;
    }
    // No digit was read, as at the start of ":5" or after the slash of "2/".
    if (i == start) return false;
    const auto number = static_cast<std::uint16_t>(value);
    if (i == trimmed.size()) {
      Store(address, part, number);
      return true;
    }
    switch (trimmed[i]) {
      case ':': Store(address, Part::kZone, number); part = Part::kNet; break;
      case '/': Store(address, Part::kNet, number); part = Part::kNode; break;
      case '.': Store(address, Part::kNode, number); part = Part::kPoint; break;
      default: break;
    }
    ++i;
  }
}

bool EditNetAddress(int row, int column, const char* picture, support::FidoAddress& address,
                    int help_category, int note_help) {
  AddressEdit edit{address, address, note_help};
  // The previous pointer is put back after the form, so current_edit does not keep pointing at
  // this function's local.
  AddressEdit* outer = current_edit;
  current_edit = &edit;
  std::string text = FormatNetAddress(address);
  const bool accepted = EditPictureField(row, column, text, picture, ParseNetAddress, help_category);
  current_edit = outer;
  if (accepted) address = edit.result;
  return accepted;
}

}  // namespace setup
