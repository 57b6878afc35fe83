// The main menu.
#include "door/session/main_menu.h"

#include <string>

#include "common/records/door_config.h"
#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/sysop_side.h"
#include "door/packet/download_session.h"
#include "door/reply/upload_session.h"
#include "door/session/door_records.h"
#include "door/settings/config_menu.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr int kCarriageReturn = 13;
constexpr std::size_t kBoxIndent = 14;
constexpr std::size_t kBoxInner = 51;  // 53 columns with the borders
// Two cells of 25 and the single blank that ItemRow adds make 51, the value of kBoxInner. Changing
// one of these widths means changing the others, or the right border moves.
constexpr std::size_t kItemWidth = 25;
constexpr int kBorderColor = 27;
constexpr int kHotColor = 30;
constexpr int kItemColor = 27;
constexpr int kNoticeColor = 31;
constexpr int kShadowColor = 7;

bool NoGoodbye() { return (Session().options & records::kOptionNoGoodbye) != 0; }

// Takes the character as unsigned because the box characters have codes above 127, such as 186 and
// 219.
std::string Repeat(unsigned char c, std::size_t n) { return std::string(n, static_cast<char>(c)); }

void BoxLineEnd() {
  SetColor(kBorderColor);
  PrintText(Repeat(186, 1));
  SetColor(kShadowColor);
  PrintLine(Repeat(219, 1));
}

void BoxLineStart() {
  PrintText(std::string(kBoxIndent, ' '));
  SetColor(kBorderColor);
  PrintText(Repeat(186, 1));
}

struct MenuItem {
  char key;
  const char* text;
};

// One blank, the key and the text fitted to 23 columns fill exactly kItemWidth. The texts start
// with the closing bracket, so D and ")ownload" read as one word.
void ItemCell(const MenuItem& item) {
  SetColor(kItemColor);
  PrintText(" ");
  SetColor(kHotColor);
  PrintText(std::string(1, item.key));
  SetColor(kItemColor);
  std::string text = item.text;
  support::FitToWidth(text, kItemWidth - 2);
  PrintText(text);
}

// A null right item is replaced by blanks of the same width, so the border stays in its column.
void ItemRow(const MenuItem& left, const MenuItem* right) {
  BoxLineStart();
  ItemCell(left);
  if (right != nullptr) {
    ItemCell(*right);
  } else {
    PrintText(std::string(kItemWidth, ' '));
  }
  PrintText(" ");
  BoxLineEnd();
}

void TextRow(const std::string& text, int color) {
  BoxLineStart();
  // An odd remainder goes to the right: a text of 20 gets 15 blanks before it and 16 after. The
  // text must not be longer than kBoxInner, since these unsigned differences would wrap.
  const std::size_t left = (kBoxInner - text.size()) / 2;
  SetColor(color);
  PrintText(std::string(left, ' ') + text + std::string(kBoxInner - left - text.size(), ' '));
  BoxLineEnd();
}

int ActionOf(int key) {
  switch (key) {
    case 'D':
      return kActionDownload;
    case 'U':
      return kActionUpload;
    case 'C':
      return kActionConfig;
    case 'X':
      return kActionExpert;
    case 'Q':
      return kActionQuit;
    case 'G':
      // RunMainLoop treats kActionNone like a redraw, so a disabled goodbye just brings the menu
      // back.
      return NoGoodbye() ? kActionNone : kActionGoodbye;
    case '?':
      return kActionHelp;
    default:
      return kActionRedraw;
  }
}

// Decides which keys end the wait in hotkey mode. With goodbye disabled G is refused here, so the
// wait goes on and the menu is not redrawn. Zero and Enter are accepted because GetMainMenuChoice
// handles them itself.
bool HotkeyTaken(int key) {
  if (key == 0 || key == kCarriageReturn) return true;
  if (key == 'G') return !NoGoodbye();
  return std::string_view("DUCXQG?").find(static_cast<char>(key)) != std::string_view::npos;
}

void ExpertPrompt() {
  const SessionState& s = Session();
  PrintLine("");
  SetColor(9);
  PrintLine(s.program_id);
  SetColor(11);
  PrintLine(s.bbs_name);
  SetColor(9);
  PrintText("[");
  ShowTimeLeft();
  SetColor(9);
  PrintText(" min] ");
  SetColor(14);
  PrintText("Main Menu");
  SetColor(13);
  PrintText(" [");
  SetColor(7);
  PrintText(NoGoodbye() ? "D U C X Q ?" : "D U C X Q G ?");
  SetColor(13);
  PrintText("]: ");
  SetColor(11);
}

// Leaves keep_dtr as it is, unlike ConfirmGoodbye, so quitting does not ask for the line to be
// dropped.
void QuitToBbs() {
  ClearScreen();
  PrintLine("\r\n\r\n\r\n");
  SetColor(9);
  PrintText("Thank you for using ");
  SetColor(11);
  PrintLine("The Quorvane Mail Door");
  SetColor(9);
  PrintText("Now Returning to ");
  SetColor(11);
  PrintText(Session().bbs_name);
  SetColor(9);
  PrintLine("...\r\n\n");
  os2::DosSleep(500);
  // Held for the window change and the clear together, as both act on the shared local screen.
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  Local().SetWindow(1, Local().Rows());
  Local().ClearWindow();
}

// True when the caller confirmed the goodbye.
bool ConfirmGoodbye() {
  PrintLine("");
  PrintLine("");
  SetColor(15);
  PrintText("Logoff Requested.  Are you sure? [y,N] ");
  // Enter counts as the default, No. Keys other than Enter, N and Y are ignored without repeating
  // the question.
  for (;;) {
    const int key = GetInputKey();
    if (key == kCarriageReturn) return false;
    if (key == 'N') {
      ClearScreen();
      PrintLine("N\r\n");
      return false;
    }
    if (key == 'Y') break;
  }
  PrintLine("Y\r\n");
  SetColor(15);
  PrintText("Thank you for using The Quorvane Mail Door, ");
  PrintLine(Session().caller_name);
  PrintLine("Please call again soon!");
  os2::DosSleep(500);
  // Asks for the hang-up; the line itself is closed later, in ExitHandler.
  Session().keep_dtr.store(0);
  return true;
}

}  // namespace

void ProcessReplySentWithDownload() {
  // A size of -1 means that no packet is there. A file of zero length still counts as waiting.
  if (support::GetFileSize(ReplyPacketPath()) != -1) ProcessPendingReplyPacket();
}

void DownloadWithPendingReply() {
  // The same check is handed to the download as a callback and made again afterwards, so a packet
  // still waiting when the download returns is picked up too.
  DownloadMail(ProcessReplySentWithDownload);
  ProcessReplySentWithDownload();
}

void ShowBanner() {
  const SessionState& s = Session();
  ClearScreen();
  SetColor(9);
  PrintCentered(s.program_id);
  PrintCentered("for " + s.bbs_edition + " Systems");
  SetColor(11);
  PrintCentered(kNoticeLine1);
  SetColor(15);
  PrintCentered(kNoticeLine2);
}

void ShowMainMenu() {
  PrintLine("");
  SetColor(9);
  PrintCentered(Session().program_id);
  const std::string title = "Main Menu ";
  PrintText(std::string(kBoxIndent, ' '));
  SetColor(kBorderColor);
  PrintText(Repeat(201, 1) + Repeat(205, 2));
  SetColor(kHotColor);
  PrintText(title);
  SetColor(kBorderColor);
  // The top edge has to match kBoxInner: 2 line characters, the 10 of the title and 39 more make
  // 51.
  PrintText(Repeat(205, kBoxInner - 2 - title.size()) + Repeat(187, 1));
  SetColor(kShadowColor);
  PrintLine(Repeat(219, 1));
  const MenuItem download{'D', ")ownload New Mail"}, upload{'U', ")pload New Replies"};
  const MenuItem config{'C', ")onfiguration Menu"}, quit{'Q', ")uit back to BBS"};
  const MenuItem expert{'X', ")pert Menu Mode"}, goodbye{'G', ")oodbye"}, help{'?', ")Main Menu Help"};
  ItemRow(download, &upload);
  ItemRow(config, &quit);
  // Without goodbye, help takes its cell beside expert mode and the box is one row shorter.
  if (NoGoodbye()) {
    ItemRow(expert, &help);
  } else {
    ItemRow(expert, &goodbye);
    ItemRow(help, nullptr);
  }
  TextRow(kNoticeLine1, kNoticeColor);
  PrintText(std::string(kBoxIndent, ' '));
  SetColor(kBorderColor);
  PrintText(Repeat(200, 1) + Repeat(205, kBoxInner) + Repeat(188, 1));
  SetColor(kShadowColor);
  PrintLine(Repeat(219, 1));
  // The bottom shadow starts one column right of the box and is 53 wide, so it ends under the
  // shadow column at the right.
  PrintLine(std::string(kBoxIndent + 1, ' ') + Repeat(223, kBoxInner + 2));
  DrawPromptBar();
}

int GetMainMenuChoice() {
  if (Session().expert) {
    ExpertPrompt();
  } else {
    ShowMainMenu();
  }
  int key = GetMenuChoice();
  // Without hotkeys the answer is not filtered: an unknown key becomes a redraw through ActionOf,
  // where hotkey mode would keep waiting.
  if (!Session().hotkeys) return key == 0 ? kActionRedraw : ActionOf(key);
  while (!HotkeyTaken(key)) key = GetInputKey();
  if (key == kCarriageReturn) {
    PrintLine("");
    ClearScreen();
    return kActionRedraw;
  }
  PrintLine(std::string(1, static_cast<char>(key)));
  return ActionOf(key);
}

// Only Q and a confirmed G leave the loop, both with 0. Every other action comes back to the menu,
// which is shown afresh each time.
int RunMainLoop() {
  for (;;) {
    switch (GetMainMenuChoice()) {
      case kActionQuit:
        QuitToBbs();
        return 0;
      case kActionGoodbye:
        if (ConfirmGoodbye()) return 0;
        break;
      case kActionHelp:
        ShowTextFile("QVMAIN.HLP");
        break;
      case kActionConfig:
        ClearScreen();
        ConfigMenu();
        break;
      case kActionDownload:
        DownloadWithPendingReply();
        break;
      case kActionUpload:
        UploadReplies();
        break;
      case kActionExpert: {
        SessionState& s = Session();
        s.expert = !s.expert;
        // The session flag drives the menu now; the copy in the user record is what SaveDoorUser
        // writes, so both must change together.
        Records().user.expert = s.expert ? 1 : 0;
        if (!s.expert) ClearScreen();
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace door
