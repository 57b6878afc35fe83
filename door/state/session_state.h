// The door's session globals: one SessionState and one StartupFlags for
// the process, read by every part of the door. Fields that the worker
// threads and the main thread share are Shared<> (atomic, yet copyable so
// that a reset can assign a fresh state).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/charset/caller_charset.h"

namespace door {

template <typename T>
class Shared {
 public:
  Shared(T value = T{}) : value_(value) {}
  Shared(const Shared& other) : value_(other.load()) {}
  Shared& operator=(const Shared& other) {
    value_.store(other.load());
    return *this;
  }
  T load() const { return value_.load(); }
  void store(T value) { value_.store(value); }
  T fetch_add(T delta) { return value_.fetch_add(delta); }

 private:
  std::atomic<T> value_;
};

// Why a session ended.
enum ExitReasonCode : int {
  kExitNormal = 0,
  kExitInactivity = 1,  // no output for more than 240 seconds
  kExitTimeLimit = 2,
  kExitCarrierLost = 3,
  kExitEndedBySystem = 4,  // the system stopped the door (SIGTERM): ends as a lost carrier does
};

// The comm kinds of the dispatchers.
inline constexpr int kCommKindNone = 0;
inline constexpr int kCommKindFossil = 1;
inline constexpr int kCommKindOs2 = 2;

// Graphics kinds of the caller's terminal.
inline constexpr int kGraphicsPlain = 0;
inline constexpr int kGraphicsAnsi = 1;
inline constexpr int kGraphicsAvatar = 2;

// SwapMethod values (read only by the DOS runner).
inline constexpr int kSwapAutomatic = 0;
inline constexpr int kSwapDiskOnly = 3;
inline constexpr int kSwapNone = 4;

struct SessionState {
  int comm_kind = kCommKindNone;
  int comm_handle = -1;
  bool remote = true;
  bool local_display = true;
  bool carrier_watch = true;
  std::uint8_t flow_switches = 0;
  Shared<int> keep_dtr{1};
  Shared<int> exit_reason{kExitNormal};
  long connect_rate = 0;
  long locked_rate = 0;
  int task_number = -1;  // -1: no task number given
  int screen_rows = 25;
  Shared<std::int64_t> session_end{0};
  Shared<std::int64_t> last_activity{0};
  Shared<std::int64_t> last_status_refresh{0};
  Shared<int> minutes_left{0};
  std::int64_t message_id_serial = 0;
  bool mono = false;
  bool mark_personal_received = true;
  int multitasker_kind = 0;
  unsigned multitasker_major = 0;
  unsigned multitasker_minor = 0;
  int swap_method = kSwapNone;
  std::string swap_path;
  void (*idle_hook)() = nullptr;
  std::string program_id;
  std::string short_program_id;
  std::string edition_id;
  std::string bbs_edition;
  std::string bbs_name;
  std::uint32_t options = 0;
  std::string caller_name;
  std::string caller_alias;
  std::string caller_city;
  int graphics_kind = kGraphicsPlain;
  // The caller's screen: CP437 or UTF-8 (the workers write to it too).
  Shared<charset::CallerCharset> caller_charset{charset::CallerCharset::kCp437};
  int caller_screen_length = 24;
  std::uint16_t caller_flags = 0;
  std::string archiver_name;
  bool extended_info_allowed = false;
  bool extended_info = false;
  bool graphics_off = false;
  bool hotkeys = true;
  bool expert = false;
  std::string protocol_name;
  std::string send_command;
  std::string receive_command;
  bool protocol_internal = true;
  bool protocol_batch = true;
};

// Driver modes (written into the protocol control file).
inline constexpr int kDriverNone = 0;
inline constexpr int kDriverFast = 2;
inline constexpr int kDriverDirect = 3;
// The protocol module's telnet framing, for a door whose line is telnet.
inline constexpr int kDriverTelnet = 5;

// Logoff choices after the automatic upload.
inline constexpr int kLogoffNone = 0;
inline constexpr int kLogoffInstant = 1;
inline constexpr int kLogoffCountdown = 2;

// Start-up flags of the door, set by InitGlobals and the command line, and
// the session counters that the exit handler reads.
struct StartupFlags {
  bool auto_download = false;
  bool auto_upload = false;
  bool local_logon = false;
  bool local_by_name = false;
  long user_number = -1;  // -1: none
  std::string local_name;
  bool handle_given = false;
  int driver_mode = kDriverNone;
  // The line is a telnet line ("-TELNET" or the configuration's line mode),
  // and the edition's comm layer frames it so (the OS/2 edition's does).
  bool telnet_line = false;
  bool telnet_framed = false;
  // The character set "-UTF8" or "-CP437" chose for the caller.
  std::optional<charset::CallerCharset> charset_switch;
  int logoff_choice = kLogoffNone;
  // Command-line overrides, kept whole (not cut to the record's fields).
  std::string download_dir;
  bool download_given = false;
  std::string upload_dir;
  bool upload_given = false;
  std::string work_dir;
  bool work_given = false;
  std::string log_path;
  bool log_given = false;
  std::string config_file = "QVMAIL.PRM";
  std::string maximus_config;  // empty: from the configuration
  bool new_caller = false;
  bool default_area_exists = false;
  // Session counters.
  Shared<long> local_tossed{0};
  Shared<long> netmail_tossed{0};
  Shared<long> echomail_tossed{0};
  Shared<long> netmail_cost{0};
  Shared<long> bytes_downloaded{0};
  std::string sent_packet_name;  // the automatic download's packet
  long sent_packet_size = 0;
  // The automatic mode's work went through: the packet was sent (or left
  // for a local caller), or the reply packet was processed.
  bool auto_mode_done = false;
};


// The process's one session and its start-up flags.
SessionState& Session();
StartupFlags& Startup();

// An automatic mode runs: nobody answers a prompt, so none waits for a key.
inline bool AutomaticMode() { return Startup().auto_download || Startup().auto_upload; }

// Program identification.
inline constexpr char kDoorVersion[] = "3.20";
inline constexpr char kDoorVersionSuffix[] = " ";
// The edition's names (each edition layer defines them).
extern const char kProgramName[];
extern const char kShortProgramName[];
extern const char kEditionName[];
extern const char kBbsEditionText[];
// The BBS and the setup program as the edition's messages name them.
extern const char kBbsName[];
extern const char kSetupProgramText[];
// What the door says when started with neither a line nor -K: three
// texts, shown in colours 10, 14 and 7.
extern const char* const kNoLineAdvice[3];
// The maker's notice lines of the banners and the main-menu box.
inline constexpr char kNoticeLine1[] = "Copyright (C) The Quorvane Mail Door Team";
inline constexpr char kNoticeLine2[] = "Offline mail for the callers of this system.";
// The edition's protocol module; the door starts only when it is in its
// directory.
extern const char kProtocolModuleFile[];

// Sets the session to its defaults: every field cleared, then the times of
// "now", the idle hook and the local screen's height.
void InitSessionState(int screen_rows);
// Builds the identification strings, clears the start-up flags and the
// session counters.
void InitGlobals();

}  // namespace door
