// The network address entry of the setup screens: "zone:net/node.point",
// where the parts given replace the stored ones ("2/3" changes only net and
// node, a lone "5" only the node).
#pragma once

#include <string>
#include <string_view>

#include "common/support/fido_address.h"

namespace setup {

inline constexpr char kInvalidAddressNote[] = "Network Address is invalid.";

// "%u:%u/%u.%u".
std::string FormatNetAddress(const support::FidoAddress& address);

// Applies the parts of `text` (blanks around it ignored) to `address`.
// False for an empty text, a part that does not start with a digit, an
// empty part and a number above 65535; the parts before the fault are
// stored all the same.
bool ApplyNetAddress(std::string_view text, support::FidoAddress& address);

// A form with the address of `address` at row, column of the active window
// over `picture`, checked as it is left: a wrong address shows the
// note (with `note_help`) and keeps the cursor in the field. The address
// changes only when the form is accepted.
bool EditNetAddress(int row, int column, const char* picture, support::FidoAddress& address,
                    int help_category, int note_help);

// The field check of an address form of EditNetAddress: 0 to accept, 1 to
// keep the cursor in the field.
std::int16_t ParseNetAddress(const char* text);

}  // namespace setup
