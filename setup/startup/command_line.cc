/*
 * Turns the program's arguments into either a configuration name for the screens or a complete
 * purge run without them. ParseSetupCommandLine decides by the first argument and hands PURGE to
 * RunPurgeCommand, which checks the day count before it touches the user file. Output stream and
 * clock are passed in, so a caller can replace both.
 */
#include "setup/startup/command_line.h"

#include <climits>
#include <ctime>
#include <string>

#include "common/support/program_info.h"
#include "common/support/shown_path.h"
#include "common/support/text_helpers.h"
#include "setup/install/edition_presets.h"
#include "setup/purge/purge_users.h"

namespace setup {

namespace {

// The program's name as it was called follows "Format:  ".
inline constexpr char kPurgeFormatStart[] = "Error with command line.  Format:  ";
inline constexpr char kPurgeFormatEnd[] = " PURGE [# of days]\n";
inline constexpr char kPurgeDaysError[] = "[# of days] parameter must be 30 or higher.\n";

// The C library's puts: the text and a line end.
void PutLine(std::ostream& out, std::string_view text) { out << text << '\n'; }

int RunPurgeCommand(int argc, const char* const* argv, std::ostream& out, const SetupClock& now) {
  out << "\n\n\nThe Quorvane Mail Door user file PURGE utility, v" << kSetupVersion << "\n";
  // The text ends with its own line end and PutLine adds another, which leaves a blank line after
  // it.
  const std::string format_error =
      kPurgeFormatStart + support::ProgramName(argc, argv, "QVSETUP") + kPurgeFormatEnd;
  if (argc < 3) {
    PutLine(out, format_error);
    return kPurgeFailed;
  }
  const int days = ParseDays(argv[2]);
  // Text without digits parses as 0 and negative numbers stay negative, so this one test refuses
  // them too.
  if (days < kMinimumPurgeDays) {
    PutLine(out, format_error);
    PutLine(out, kPurgeDaysError);
    return kPurgeFailed;
  }
  std::int64_t removed = 0;
  const std::int64_t kept = PurgeUserFile(days, now(), out, &removed);
  // A negative count signals failure; otherwise it is the number of users kept.
  if (kept < 0) return kPurgeFailed;
  out << "\n" << kept << (kept == 1 ? " user" : " users") << " kept, " << removed << " removed.\n";
  PutLine(out, "\nDone!");
  return kPurgeDone;
}

}  // namespace

std::int64_t SystemSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string ConfigNameFromArgument(std::string_view argument) {
  // The cut comes before the extension, so a long name without a dot can reach 95 + 4 = 99
  // characters.
  std::string name(argument.substr(0, kConfigNameArgumentLength));
  if (!support::KeepsPathsAsTyped()) name = support::UpperCased(name);
  if (name.find('.') == std::string::npos) name += ".PRM";
  return name;
}

int ParseDays(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping on each digit keeps the next multiplication by ten far inside long long. For
    // "-2147483648" the value is held at 2147483648 and negated to exactly INT_MIN.
    if (value > INT_MAX) {
      value = static_cast<long long>(INT_MAX) + 1;  // enough to saturate either way
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int ParseSetupCommandLine(int argc, const char* const* argv, SetupState& state, std::ostream& out,
                          const SetupClock& now) {
  // Set first, so the state holds a valid name on every return path.
  state.config_name = records::kDefaultConfigName;
  if (argc < 2 || argv[1] == nullptr) return 1;
  if (argv[1][0] == '-') return kUnknownSwitch;
  if (!support::EqualsNoCase(argv[1], "PURGE")) {
    state.config_name = ConfigNameFromArgument(argv[1]);
    return 1;
  }
  return RunPurgeCommand(argc, argv, out, now);
}

}  // namespace setup
