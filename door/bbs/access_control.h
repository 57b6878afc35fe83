// Access-control strings: terms of privilege levels (numbers or class
// names), key letters and caller names, joined by "&" and "|". Every access
// decision of the door goes through EvalAcs with a privilege level; the
// level -1 stands for "no access" and fails every string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/maximus/access_dat.h"

namespace door {

// Results of one term.
inline constexpr char kAcsTrue = '^';
inline constexpr char kAcsFalse = '%';
inline constexpr char kAcsInvalid = '!';

// Levels above this, and numbers in a string above it, are out of range.
inline constexpr int kAcsLevelMax = 65535;

// The caller's side of a test: the key set of the BBS record (bit 0 = key 1
// ... bit 7 = key 8, bit 8 = key A ... bit 31 = key X), the door's name and
// alias for NAME= and ALIAS= terms, and the classes that named levels refer
// to (none: no class name is known).
struct AcsCaller {
  std::uint32_t keys = 0;
  std::string door_name{};
  std::string door_alias{};
  const maximus::ClassTable* classes = nullptr;
};

// The session's caller, filled at start-up; the two-argument EvalAcs reads it.
AcsCaller& SessionAcsCaller();

// True when `acs` grants access at `level`. A level below 0 or above 65535
// fails even an empty string; otherwise an empty string passes. "&" binds
// tighter than "|". A string with an invalid term is false and is logged as
// "Invalid ACS: <string>" with the mark "!".
bool EvalAcs(std::string_view acs, int level, const AcsCaller& caller);
bool EvalAcs(std::string_view acs, int level);

// One term at `level`: kAcsTrue, kAcsFalse, or kAcsInvalid for a bad key
// list, a number above 65535 or a value that names no class.
char EvalAcsTerm(std::string_view term, std::uint16_t level, const AcsCaller& caller);

// Parses key letters ("1".."8", "A".."X", either case; "!" before a key puts
// it in `off` instead of `on`). False for any other character or a "!" with
// no key after it; the masks then hold what was parsed before.
bool ParseKeyList(std::string_view keys, std::uint32_t& on, std::uint32_t& off);

// The bit number 0..31 of a key character ("1".."8", upper-case "A".."X"),
// -1 for any other character.
int KeyBitIndex(char key);

// `word` with bit `bit` set to `value` (0 or 1).
std::uint32_t SetKeyBit(std::uint32_t word, int bit, int value);

}  // namespace door
