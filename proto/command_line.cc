#include "proto/command_line.h"


#include "common/support/text_helpers.h"
#include "proto/control_file.h"

namespace proto {
namespace {

constexpr long kLowestConnectRate = 300;
constexpr long kHighestConnectRate = 115200;

// "/U" takes the first three letters of a driver's name. The refusal names
// the standard driver STANDARD, so that name is taken beside DIRECT.
struct DriverName {
  std::string_view prefix;
  int type;
};
constexpr DriverName kDriverNames[] = {
    {"FOS", kDriverFossil}, {"DIG", kDriverDigiboard}, {"FAS", kDriverFast}, {"DIR", kDriverDirect},
    {"STA", kDriverDirect}, {"TEL", kDriverTelnet}};

// A "/" argument with a second "/" in it is a path from the root (no
// switch's value holds one), so files may be named the way the shell
// names them.
bool IsSwitch(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

UsageError TakeSwitch(const std::string& arg, ProtocolJob& job) {
  char letter = arg.size() > 1 ? support::ToUpperAscii(arg[1]) : 0;
  std::string value = arg.size() > 2 ? arg.substr(2) : std::string();
  switch (letter) {
    case 'B':
    case 'L': {
      long rate = ParseDecimal(value);
      if (rate < kLowestConnectRate || rate > kHighestConnectRate)
        return "/B:\n\tConnect BPS must be a number between 300 and 115,200.";
      job.connect_rate = rate;
      return std::nullopt;
    }
    case 'N':
      job.user_name = value.substr(0, kMaxUserName);
      return std::nullopt;
    case 'P':
      job.port_handle = static_cast<int>(ParseDecimal(value));
      return std::nullopt;
    case 'S':
    case 'R':
      if (!ParseProtocolLetters(std::string_view(arg).substr(1), job)) return UnknownProtocolMessage(letter == 'S');
      return std::nullopt;
    case 'T': {
      long row = ParseDecimal(value);
      job.top_row = static_cast<int>(row > kHighestTopRow ? kHighestTopRow : row < kLowestTopRow ? kLowestTopRow : row);
      return std::nullopt;
    }
    case 'U': {
      std::string prefix = support::UpperCased(value.substr(0, 3));
      for (const DriverName& row : kDriverNames) {
        if (prefix == row.prefix) {
          job.driver_type = row.type;
          return std::nullopt;
        }
      }
      return "/U:\n\tCommunications driver type must be one of the following:\n"
             "\tFOSSIL, DIGIBOARD, FAST, or STANDARD.";
    }
    default:
      return std::nullopt;  // other letters are not ours
  }
}

}  // namespace

UsageError ParseCommandLine(const std::vector<std::string>& args, ProtocolJob& job) {
  if (args.size() == 3 && support::UpperCased(args[1]) == "TWCONTROLFILE") return ReadProtocolControlFile(ParseDecimal(args[2]), job);
  // Names wait until every switch is read: the direction may come last.
  std::vector<const std::string*> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!IsSwitch(args[i])) {
      names.push_back(&args[i]);
      continue;
    }
    if (UsageError error = TakeSwitch(args[i], job)) return error;
  }
  for (const std::string* name : names)
    if (UsageError error = TakeJobName(job, *name)) return error;
  return CompleteJob(job);
}

}  // namespace proto
