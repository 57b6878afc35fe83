// The password dialog.
#include "door/settings/password_settings.h"

#include <optional>

#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/settings/menu_text.h"

namespace door {

namespace {

struct PasswordKind {
  char key;
  std::uint8_t kind;
  const char* said;
};

// AskVerificationKind searches these rows for the key and takes the stored value and the reply
// from the match. A new kind needs a row here and a KindChoice in the prompt.
constexpr PasswordKind kKinds[] = {
    {'N', kPasswordNone, "\r\nThe SECURE option has been turned OFF.\r\n"},
    {'D', kPasswordDoor, "\r\nYou will be prompted for your password when entering the door.\r\n"},
    {'R', kPasswordReader, "\r\nYou will be prompted for your password when viewing your mail with the reader.\r\n"},
    {'B', kPasswordBoth, "\r\nYou will be prompted for a password in both the reader and the door.\r\n"},
};

// A hot letter and the words after it in colour 11, the parentheses in 9.
void KindChoice(const char* key, const char* text) {
  Say(9, "(");
  Say(11, key);
  Say(9, ")");
  Say(11, text);
}

void AskVerificationKind(std::uint8_t& kind) {
  PrintLine("Please select the method of verification to use...");
  KindChoice("N", "one, ");
  KindChoice("D", "oor Only, ");
  KindChoice("R", "eader Only, or ");
  KindChoice("B", "oth : ");
  // Other keys are ignored without a word; the loop ends on one of the four letters, and `kind` is
  // written just then.
  for (;;) {
    const int key = GetInputKey();
    for (const PasswordKind& k : kKinds) {
      if (key != k.key) continue;
      PrintLine(KeyText(key));
      kind = k.kind;
      PrintText(k.said);
      // Keeps the reply readable; ReplacePassword clears the screen right after.
      WaitForEnter();
      return;
    }
  }
}

// The second, confirming answer; the new password when both agree.
std::optional<std::string> ConfirmNewPassword(const std::string& first) {
  PrintText("Just to be sure, please enter your new password again : ");
  const std::string second = ReadMaskedAnswer(kPasswordMax);
  // Compared exactly, unlike the check of the current password. A mismatch returns none, which
  // sends the caller's loop back to the first entry.
  if (second == first) return first;
  SayLine(11, "\r\nSorry, your passwords do not match...");
  PrintText("Please try again:\r\n");
  return std::nullopt;
}

void ReplacePassword(std::string& password, std::uint8_t& kind) {
  Say(9, "Please enter your current Password : ");
  SetColor(11);
  // Case-blind as at logon: the line editor upper-cases what is typed, and
  // the setup program may have stored the password in mixed case.
  if (!support::EqualsNoCase(ReadMaskedAnswer(kPasswordMax), password)) {
    // One try per call: a wrong answer leaves password and kind as they were.
    Say(12, "\r\nWrong!  Please check your password and try again.\r\n");
    WaitForEnter();
    ClearScreen();
    return;
  }
  for (;;) {
    SayLine(9, "\r\nPlease enter your NEW password, ");
    PrintText("or [ENTER] to quit : ");
    SetColor(11);
    const std::string first = ReadMaskedAnswer(kPasswordMax);
    if (first.empty()) {
      // Enter here removes the password instead of keeping the old one. Both fields change
      // together, so ChangePassword next treats the caller as having none.
      password.clear();
      kind = kPasswordNone;
      ClearScreen();
      return;
    }
    if (auto agreed = ConfirmNewPassword(first)) {
      // Stored before the kind is asked, so the old kind stays in force until AskVerificationKind
      // gets its answer.
      password = *agreed;
      Say(11, "\r\nYour Password has been recorded.  Please make a note of it.\r\n");
      AskVerificationKind(kind);
      ClearScreen();
      return;
    }
  }
}

void SetFirstPassword(std::string& password, std::uint8_t& kind) {
  for (;;) {
    Say(9, "Please enter a password : ");
    SetColor(11);
    const std::string first = ReadMaskedAnswer(kPasswordMax);
    // An empty password would make a prompt that Enter alone passes.
    if (first.empty()) return;
    if (auto agreed = ConfirmNewPassword(first)) {
      password = *agreed;
      SayLine(11, "\r\nYour Password has been recorded.  Please make a note of it.");
      PrintLine("");
      AskVerificationKind(kind);
      return;
    }
  }
}

}  // namespace

void ChangePassword(std::string& password, std::uint8_t& kind) {
  PrintLine("");
  // The old password is asked only when one is stored and in use. After a choice of N, for
  // example, the text is still stored but kind is 0, so the next call goes straight to
  // SetFirstPassword.
  if (kind != kPasswordNone && !password.empty()) {
    ReplacePassword(password, kind);
  } else {
    SetFirstPassword(password, kind);
  }
}

}  // namespace door
