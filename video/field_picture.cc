// The picture classes as a table, the control groups and the picture check.
#include "video/field_picture.h"

#include <cstring>

#include "video/char_class.h"
#include "video/keys.h"

namespace video {
namespace {

// Decides which characters a picture cell accepts and works out a picture's length, kind and
// decimal position. CheckPictureChar searches a bracketed set directly and sends a class letter
// through the rule table to its accepting function. ParsePicture walks the whole picture once and
// rejects it as a unit if a rule is broken. Separators and the currency symbol are read from
// Country at each call, so a change there affects the next check.
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsHex(std::uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsSignOrDecimal(std::uint8_t c) { return c == '+' || c == '-' || c == static_cast<std::uint8_t>(Country.decimal_separator); }
bool SymbolIsSeparator() { return (Country.flags & 0x02) != 0; }
// Only the first byte of the symbol counts, and only when the country uses the symbol as its
// separator.
bool IsCurrencyDecimal(std::uint8_t c) {
  return SymbolIsSeparator() && Country.currency_symbol && c == static_cast<std::uint8_t>(Country.currency_symbol[0]);
}

bool AcceptDigit(std::uint8_t c) { return IsDigit(c); }
bool AcceptNumber(std::uint8_t c) { return IsDigit(c) || IsSignOrDecimal(c); }
bool AcceptCurrency(std::uint8_t c) { return AcceptNumber(c) || IsCurrencyDecimal(c); }
bool AcceptDigitOrBlank(std::uint8_t c) { return IsDigit(c) || c == ' '; }
bool AcceptDisplayable(std::uint8_t c) { return NlsIsDisplayable(c); }
bool AcceptAny(std::uint8_t) { return true; }
bool AcceptLetter(std::uint8_t c) { return NlsIsAlpha(c) || c == ' '; }
bool AcceptAlnum(std::uint8_t c) { return NlsIsAlpha(c) || IsDigit(c) || c == ' '; }
bool AcceptDate(std::uint8_t c) { return IsDigit(c) || c == '/' || c == static_cast<std::uint8_t>(Country.date_separator); }
// File names exclude what the command line or the file system gives a meaning.
// A slash is taken as well: on Linux it separates a path's directories,
// as the backslash does, so a sysop may type either form.
bool AcceptWildName(std::uint8_t c) {
  // The first test keeps out the blank, which NlsIsDisplayable would accept.
  return c > ' ' && NlsIsDisplayable(c) && std::strchr(";,=+<>|[]\"", c) == nullptr;
}
bool AcceptFileName(std::uint8_t c) { return AcceptWildName(c) && c != '*' && c != '?'; }
bool AcceptHex(std::uint8_t c) { return IsHex(c); }
// strchr would find byte 0 at the end of its list, so zero is refused first.
bool AcceptPhone(std::uint8_t c) { return IsDigit(c) || (c != 0 && std::strchr("*#()- ", c) != nullptr); }
bool AcceptYesNo(std::uint8_t c) {
  // Both sides are raised to upper case, so either case of the country's letters is accepted.
  std::uint8_t u = NlsToUpper(c);
  return u == NlsToUpper(static_cast<std::uint8_t>(Country.yes_char)) ||
         u == NlsToUpper(static_cast<std::uint8_t>(Country.no_char));
}

struct ClassRule {
  char cls;
  bool (*accepts)(std::uint8_t c);
};

constexpr ClassRule kClassRules[] = {
    {'#', AcceptDigit},      {'9', AcceptNumber},       {'$', AcceptCurrency}, {'.', AcceptCurrency},
    {'%', AcceptDigitOrBlank}, {'*', AcceptDisplayable}, {'?', AcceptAny},      {'A', AcceptLetter},
    {'L', AcceptLetter},     {'U', AcceptLetter},       {'M', AcceptLetter},   {'P', AcceptAlnum},
    {'X', AcceptAlnum},      {'D', AcceptDate},         {'F', AcceptFileName}, {'W', AcceptWildName},
    {'H', AcceptHex},        {'T', AcceptPhone},        {'Y', AcceptYesNo},
};

const ClassRule* RuleFor(char c) {
  for (const ClassRule& r : kClassRules) {
    if (r.cls == c) return &r;
  }
  return nullptr;
}

bool InSet(const PictureClass& cls, std::uint8_t c) {
  // The first and last characters are the brackets and are left out. Each character between them
  // stands for itself, so "<A-C>" lists A, the hyphen and C, not B.
  for (int i = 1; i < cls.size - 1; ++i) {
    if (static_cast<std::uint8_t>(cls.at[i]) == c) return true;
  }
  return false;
}

struct ControlLetter {
  char letter;
  std::uint8_t flag;
};
constexpr ControlLetter kControlLetters[] = {
    {'C', kCtlLiteralCopy}, {'E', kCtlEscLeaves}, {'L', kCtlLower}, {'M', kCtlMixed},
    {'U', kCtlUpper},       {'P', kCtlPassword},  {'R', kCtlMayLeave},
};

}  // namespace

namespace picture_detail {

// Gives the group's size with both delimiters, or 0 when it is not closed: "<YN>" gives 4. In a
// control group "!A!!" also gives 4, since the second character after the opening is the attribute
// and not the end.
int ClosedExtent(const char* p, char close) {
  for (const char* q = p + 1; *q; ++q) {
    // An attribute control takes the next character whatever it is.
    if (close == '!' && *q == 'A') {
      if (q[1] == '\0') return 0;
      ++q;
      continue;
    }
    if (*q == close) return static_cast<int>(q - p + 1);
  }
  return 0;
}

bool IsClassChar(char c) { return RuleFor(c) != nullptr; }

// Letters toggle their flag, so naming one twice restores it. On a false return, changes made by
// earlier characters of the group remain.
bool ApplyControls(const char* group, int size, std::uint8_t& controls, std::uint8_t& attr, bool drawing) {
  for (int i = 0; i < size; ++i) {
    char c = group[i];
    if (c == 'A') {
      if (i + 1 >= size) return false;
      if (drawing) attr = static_cast<std::uint8_t>(group[i + 1]);
      // The attribute byte is skipped even when not drawing, or it would be read as a control
      // letter.
      ++i;
    } else if (c == '+' || c == '-') {
      if (drawing) attr = static_cast<std::uint8_t>(attr + (c == '+' ? 1 : -1));
    } else {
      bool known = false;
      for (const ControlLetter& l : kControlLetters) {
        if (l.letter == c) {
          controls ^= l.flag;
          known = true;
        }
      }
      if (!known) return false;
    }
  }
  return true;
}

}  // namespace picture_detail

// A set in angle brackets lists what is accepted, and one in square brackets what is refused. A
// cell without a class accepts nothing.
bool CheckPictureChar(const PictureClass& cls, std::uint8_t c, std::uint8_t controls) {
  if (cls.at == nullptr || cls.size <= 0) return false;
  if (cls.at[0] == '<' || cls.at[0] == '[') {
    bool listed = InSet(cls, c);
    if (cls.at[0] == '<' && !listed) {
      // The typed byte is not converted yet, so under the upper control y passes "<YN>" by way of
      // its upper case form.
      if (controls & kCtlUpper) listed = InSet(cls, NlsToUpper(c));
      else if (controls & kCtlLower) listed = InSet(cls, NlsToLower(c));
    }
    return cls.at[0] == '<' ? listed : !listed;
  }
  const ClassRule* rule = RuleFor(cls.at[0]);
  return rule != nullptr && rule->accepts(c);
}

char DecimalCharFor(std::uint8_t kind) {
  // An empty symbol has no first character to use, so the normal separator applies.
  if ((kind & kKindCurrency) && SymbolIsSeparator() && Country.currency_symbol && Country.currency_symbol[0]) {
    return Country.currency_symbol[0];
  }
  return Country.decimal_separator;
}

// A failure gives a default PictureInfo, not a partly filled one.
PictureInfo ParsePicture(const char* picture, std::uint8_t controls) {
  PictureInfo info;
  info.controls = static_cast<std::uint8_t>(kCtlMayLeave | (EscEnabled ? kCtlEscLeaves : 0));
  bool second_decimal = false;
  PictureCell end;
  bool ok = WalkPicture(picture, 0, 0, controls, 0, false, [&](const PictureCell& cell) {
    if (cell.cls.at == nullptr) return true;
    char c = cell.cls.at[0];
    // One numeric class anywhere makes the whole field numeric.
    if (c == '9' || c == '$' || c == '.') info.kind |= kKindNumeric;
    if (c == '$') info.kind |= kKindCurrency;
    if (c == '.') {
      // The range test comes before the position is narrowed to eight bits. Only one decimal class
      // is allowed.
      if (info.decimal != kNoDecimal || cell.position > kMaxPicturePositions) second_decimal = true;
      else info.decimal = static_cast<std::uint8_t>(cell.position);
    }
    return true;
  }, &end);
  // A currency picture needs a decimal class when the country uses decimal digits: "$$$$" is
  // rejected with 2 digits and accepted with 0.
  bool currency_unplaced = (info.kind & kKindCurrency) && info.decimal == kNoDecimal && Country.decimal_digits > 0;
  // A picture with no text position at all is rejected too.
  if (!ok || second_decimal || currency_unplaced || end.position < 1 || end.position > kMaxPicturePositions) {
    return PictureInfo{};
  }
  info.length = end.position;
  return info;
}

}  // namespace video
