// The switch table of the command line.
#include "door/session/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "common/support/shown_path.h"
#include "common/support/text_helpers.h"
#include "door/state/session_state.h"

namespace door {

namespace {

// The copy gives strtol the terminating zero that a string_view does not promise. Reading stops at
// the first character that is no digit: "12A" gives 12, and text without a number gives 0.
long ParseNumber(std::string_view text) {
  const std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

using SwitchAction = void (*)(std::string_view rest, CommandLineResult& result);

// One switch of the table. The two flags default to false, so a row without them matches by prefix
// alone and gets the upper-cased text.
struct SwitchRow {
  const char* prefix;
  SwitchAction action;  // gets the text after the prefix
  bool whole_word = false;  // the argument must be the prefix and nothing more
  // The rest is a path: the Linux edition takes it as typed.
  bool path = false;
};

// Tested in this order; the first prefix that matches decides.
const SwitchRow kSwitches[] = {
    // A whole word, before "T" takes it as a task number.
    {"TELNET", [](std::string_view, CommandLineResult&) { Startup().telnet_line = true; }, true},
    // Whole words, before "U" and "C" take them.
    {"UTF8", [](std::string_view, CommandLineResult&) { Startup().charset_switch = charset::CallerCharset::kUtf8; },
     true},
    {"CP437", [](std::string_view, CommandLineResult&) { Startup().charset_switch = charset::CallerCharset::kCp437; },
     true},
    {"DOWN=", [](std::string_view rest, CommandLineResult&) {
       Startup().download_dir = rest;
       // The flag, not the text, makes LoadDoorConfig replace the configured directory, and it
       // also keeps ExpandNodeTokens from putting the local caller's directory there.
       Startup().download_given = true;
     },
     false, true},
    {"UPLOAD=", [](std::string_view rest, CommandLineResult&) {
       Startup().upload_dir = rest;
       Startup().upload_given = true;
     },
     false, true},
    {"WORK=", [](std::string_view rest, CommandLineResult&) {
       Startup().work_dir = rest;
       Startup().work_given = true;
     },
     false, true},
    {"LOG=", [](std::string_view rest, CommandLineResult&) {
       Startup().log_path = rest;
       Startup().log_given = true;
     },
     false, true},
    {"S=", [](std::string_view rest, CommandLineResult&) { Startup().maximus_config = rest; }, false, true},
    {"XTX", [](std::string_view, CommandLineResult&) { Session().flow_switches |= 0x01; }},
    {"XRX", [](std::string_view, CommandLineResult&) { Session().flow_switches |= 0x08; }},
    {"CTS", [](std::string_view, CommandLineResult&) { Session().flow_switches |= 0x02; }},
    {"DIRECT", [](std::string_view, CommandLineResult&) { Startup().driver_mode = kDriverDirect; }},
    {"FAST", [](std::string_view, CommandLineResult&) { Startup().driver_mode = kDriverFast; }},
    {"NOCD", [](std::string_view, CommandLineResult&) { Session().carrier_watch = false; }},
    {"NOR", [](std::string_view, CommandLineResult&) { Session().mark_personal_received = false; }},
    {"INSTANT", [](std::string_view, CommandLineResult&) { Startup().logoff_choice = kLogoffInstant; }},
    {"COUNT", [](std::string_view, CommandLineResult&) { Startup().logoff_choice = kLogoffCountdown; }},
    {"MONO", [](std::string_view, CommandLineResult&) { Session().mono = true; }},
    {"D", [](std::string_view, CommandLineResult& r) {
       // InitDoorUser clears this again for a caller who has no record yet. The notice is
       // collected here and shown by DoorMain after parsing.
       Startup().auto_download = true;
       r.local_notices.push_back(kAutoDownloadNotice);
     }},
    {"U", [](std::string_view, CommandLineResult& r) {
       Startup().auto_upload = true;
       r.local_notices.push_back(kAutoUploadNotice);
     }},
    {"C", [](std::string_view rest, CommandLineResult&) { Startup().config_file = rest; }, false, true},
    {"M", [](std::string_view rest, CommandLineResult&) { Startup().maximus_config = rest; }, false, true},
    {"S", [](std::string_view rest, CommandLineResult&) { Startup().maximus_config = rest; }, false, true},
    {"T", [](std::string_view rest, CommandLineResult&) {
       // A bare "-T" sets task 0, which LoadDoorConfig takes as a known task, since it tests for 0
       // or above.
       Session().task_number = static_cast<int>(ParseNumber(rest));
     }},
    {"P", [](std::string_view rest, CommandLineResult&) {
       Session().comm_handle = static_cast<int>(ParseNumber(rest));
       Startup().handle_given = true;
     }},
    {"L", [](std::string_view rest, CommandLineResult&) {
       const long rate = ParseNumber(rest);
       // A negative rate is stored as 0: "-L-300" gives 0, "-L38400" gives 38400.
       Session().locked_rate = rate < 0 ? 0 : rate;
     }},
    {"K", [](std::string_view rest, CommandLineResult& r) {
       StartupFlags& f = Startup();
       f.local_logon = true;
       if (rest.empty()) return;  // the last caller, as a local caller
       // The first character decides: "-K12" asks for user number 12, "-KJOHN" for a name. The
       // name arrives upper-cased because this row is not marked as a path.
       if (rest[0] >= '0' && rest[0] <= '9') {
         const std::string copy(rest);
         // strtol sets errno on overflow but does not reset it on success, so an older ERANGE
         // would otherwise refuse a good number.
         errno = 0;
         const long number = std::strtol(copy.c_str(), nullptr, 10);
         // A number too large for the type wraps below 0 on the systems
         // this came from; it is refused the same way.
         if (errno == ERANGE || number < 0) {
           r.invalid_user_number = true;
           return;
         }
         f.user_number = number;
       } else {
         f.local_by_name = true;
         f.local_name = rest;
       }
     }},
};

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result;
  for (const std::string& raw : args) {
    // Empty arguments are skipped before `raw[0]` is read. A lone "-" passes this test, matches no
    // row and is reported as unknown.
    if (raw.empty() || (raw[0] != '-' && raw[0] != '/')) continue;
    const std::string arg = support::UpperCased(raw);
    const std::string_view body = std::string_view(arg).substr(1);
    bool taken = false;
    // The first match ends the search, so a longer word must stand above its own first letter:
    // with "D" above "DIRECT", "-DIRECT" would start an automatic download.
    for (const SwitchRow& row : kSwitches) {
      const std::string_view prefix = row.prefix;
      if (body.substr(0, prefix.size()) != prefix) continue;
      // A whole word with more text behind it is left to the later rows: "-TELNET2" is not the
      // telnet switch and goes on to "T".
      if (row.whole_word && body.size() != prefix.size()) continue;
      const std::size_t rest_at = 1 + prefix.size();
      const bool as_typed = row.path && support::KeepsPathsAsTyped();
      // `rest_at` counts the "-" or "/" too and is used on either string, so upper-casing must
      // keep the length. Both strings are const lvalues, so the choice makes no temporary and the
      // view stays valid during the action.
      row.action(std::string_view(as_typed ? raw : arg).substr(rest_at), result);
      // A refused user number stops the parsing at once; the switches behind it are not applied.
      if (result.invalid_user_number) return result;
      taken = true;
      break;
    }
    // Later switches still take effect after an unknown one, and the first unknown one is kept for
    // the message.
    if (!taken && result.unknown_switch.empty()) result.unknown_switch = raw;
  }
  return result;
}

}  // namespace door
