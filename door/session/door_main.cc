// The door's start-up and session.
#include "door/session/door_main.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/support/file_helpers.h"
#include "common/support/program_info.h"
#include "door/bbs/maximus_data.h"
#include "door/comm/comm_ops.h"
#include "door/comm/edition.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/screen_charset.h"
#include "door/console/sysop_side.h"
#include "door/console/terminal_screen.h"
#include "door/log/door_log.h"
#include "door/reply/upload_session.h"
#include "door/runner/program_runner.h"
#include "door/session/area_startup.h"
#include "door/session/command_line.h"
#include "door/session/door_password.h"
#include "door/session/door_records.h"
#include "door/session/door_usage.h"
#include "door/session/exit_handler.h"
#include "door/session/main_menu.h"
#include "door/session/message_base_setup.h"
#include "door/session/session_files.h"
#include "door/settings/config_menu.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "platform/os2/com_handle.h"

namespace door {

namespace {

constexpr int kPasswordDoor = 1;
constexpr int kPasswordBoth = 3;

// A start-up failure's text, printed again on standard error once the
// local screen is given back: the screen shows it only for the pause, and
// with no terminal it is shown nowhere else.
std::string& StartupErrorText() {
  static std::string text;
  return text;
}

// Texts are appended, so a failure with several lines comes out whole. Carriage returns are for
// the screen and are left out here.
void RememberStartupError(const std::string& text) {
  std::string& kept = StartupErrorText();
  for (char c : text) {
    if (c != '\r') kept += c;
  }
}

void PrintStartupError() {
  std::string text = StartupErrorText();
  const std::size_t first = text.find_first_not_of('\n');
  // Nothing was remembered, or only line ends: a normal end prints nothing on standard error.
  if (first == std::string::npos) return;
  text.erase(0, first);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// A filled result is a failure, and ReportStartupFailure does not return, so the code behind a
// Check can rely on that step having succeeded.
void Check(const StartupResult& result) {
  if (result) ReportStartupFailure(*result);
}

void ShowStartupHeader() {
  const SessionState& s = Session();
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    Local().ClearWindow();
  }
  ShowLocal(9, "\r\n" + s.program_id + "\r\n");
  ShowLocal(11, s.bbs_edition + " Compatible Edition\r\n");
  ShowLocal(15, std::string(kNoticeLine1) + "\r\n\r\n");
}

void AskPasswordWhenSet() {
  const records::DoorUser& user = Records().user;
  // Other password kinds pass without a question. VerifyDoorPassword returns only after a right
  // answer, so what follows this call is reached by admitted callers alone.
  if (user.password_kind == kPasswordDoor || user.password_kind == kPasswordBoth) {
    VerifyDoorPassword(user.password);
  }
}

[[noreturn]] void RunAutomaticDownload() {
  LogLine("Executing Tachyra<tm> AutoDownload Mode!", '=');
  DrawStatusBar();
  ShowBanner();
  // The password has to come before the transfer; a caller who fails it ends the program inside
  // this call.
  AskPasswordWhenSet();
  DownloadWithPendingReply();
  EndProgram(0);
}

[[noreturn]] void RunAutomaticUpload() {
  LogLine("Executing AutoUpload Mode!", '=');
  DrawStatusBar();
  ShowBanner();
  // Asked before any reply is taken, as in the automatic download.
  AskPasswordWhenSet();
  UploadReplies();
  EndProgram(0);
}

void ShowIntro() {
  if (Session().graphics_kind != kGraphicsPlain) {
    ShowRawFile("QVINTRO.ANS");
  } else {
    ShowTextFile("QVINTRO.TXT");
  }
}

// The values shown come from the blank record that InitDoorUser filled with the configuration's
// defaults and SetupSession copied to the session. The settings menu at the end lets the caller
// change them before the main loop starts.
void GreetNewCaller() {
  const SessionState& s = Session();
  ShowTextFile("NEWUSER.HLP");
  SetColor(11);
  PrintText("\r\nThese are the SysOp selected default settings:\r\n");
  SetColor(14);
  PrintText("Compression Method: ");
  SetColor(11);
  PrintLine(s.archiver_name);
  SetColor(14);
  PrintText("Transfer Protocol : ");
  SetColor(11);
  PrintLine(s.protocol_name);
  PrintLine("");
  if (Startup().default_area_exists) {
    SetColor(14);
    PrintText("Default Message Areas:\r\n");
    ShowDefaultAreas();
  } else {
    SetColor(10);
    PrintText("Please choose your message areas to download now.\r\n");
  }
  WaitForEnter();
  ShowBanner();
  ConfigMenu();
}

// The shell key runs the command processor through the program runner.
void InstallSysopShell() {
  SysopShell shell = EditionShell();
  // The empty directory leaves the shell in the door's own directory, and the defaults give it
  // neither the caller's line as stdio nor a failure line.
  shell.run = [](const std::string& command, const std::string& name) { return RunProgram(command, name, ""); };
  SetSysopShell(shell);
}

}  // namespace

void ReportStartupFailure(const StartupFailure& failure) {
  for (const LocalText& text : failure.texts) {
    ShowLocal(text.color, text.text);
    RememberStartupError(text.text);
  }
  if (!failure.log_text.empty()) LogLine(failure.log_text, '!');
  // The pause leaves the text readable before EndProgram gives the terminal back.
  os2::DosSleep(failure.pause_ms);
  EndProgram(failure.exit_code);
}

void DoorMain(int argc, char** argv) {
  // Answered before any screen, signal or exit routine is set up, so a plain exit is enough.
  if (AnswerDoorInfoRequest(argc, argv)) std::exit(0);
  MarkMainThread();
  os2::InstallComSignals();
  std::signal(SIGINT, SIG_IGN);
  SetLocalScreen(OpenTerminalScreen());
  // Reads the row count of the screen opened just above, so these two steps cannot change places.
  InitSessionState(Local().Rows());
  InitEditionSession();
  // Runs after the terminal is back, on the screen the sysop sees.
  RegisterExitRoutine(PrintStartupError);
  // Runs last but one: the terminal is given back after everything else is done.
  RegisterExitRoutine([] { SetLocalScreen(nullptr); });
  // Exit routines run in the reverse order of registration: the log closes while the screen still
  // exists, then the terminal is given back, then the error text is printed.
  RegisterExitRoutine(CloseLog);
  InitGlobals();
  InstallLogHook();
  InstallConsoleHooks();
  InstallSysopShell();

  ShowStartupHeader();
  const CommandLineResult command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  for (const std::string& notice : command_line.local_notices) ShowLocal(7, notice);
  // The configuration is not loaded yet, so these two refusals go to the screen and standard error
  // and not to the log.
  if (!command_line.unknown_switch.empty()) {
    const std::string text =
        support::UnknownSwitchText(support::ProgramName(argc, argv, "qvmail2"), command_line.unknown_switch) + "\r\n";
    ShowLocal(12, text);
    RememberStartupError(text);
    EndProgram(1);
  }
  if (command_line.invalid_user_number) {
    ShowLocal(12, kInvalidUserNumber);
    RememberStartupError(kInvalidUserNumber);
    EndProgram(1);
  }
  // The order follows the data: the door's configuration names the path for LoadMaximusConfig, and
  // ExpandNodeTokens waits for the task number that step may supply.
  Check(LoadDoorConfig());
  Check(LoadMaximusConfig(Records().config.max_prm_path));
  Check(LoadBbsUser());
  ExpandNodeTokens();
  FindDoorUser();
  // Takes the names from the record FindDoorUser settled, and must come before SetupSession, which
  // tests an access string and refuses it when no evaluator is installed.
  InstallSessionAccess();
  Check(SetupSession());
  InstallMessageBaseContext();
  const SessionState& s = Session();
  LogMultitasker(s.multitasker_kind, s.multitasker_major, s.multitasker_minor);
  // The area list is built through the override lookup, so the override files have to be open
  // first.
  OpenOverrideFiles();
  Check(BuildAreaList());
  AssignAreaIds();
  Session().comm_kind = EditionCommKind();
  Check(CommOpen());
  // Registered once the line is open, so an earlier start-up failure ends without it; being the
  // last one registered, it runs first, with log and screen still usable.
  RegisterExitRoutine(ExitHandler);
  ChooseScreenCharset(Records().user.screen_charset);

  // Neither mode returns, so the download wins when both switches are given.
  if (Startup().auto_download) RunAutomaticDownload();
  if (Startup().auto_upload) RunAutomaticUpload();
  ShowIntro();
  // A new caller's record was just made from blank, so no password is asked on this path.
  if (Startup().new_caller) {
    GreetNewCaller();
  } else {
    if (Session().expert) ShowBanner();
    AskPasswordWhenSet();
  }
  EndProgram(RunMainLoop());
}

}  // namespace door
