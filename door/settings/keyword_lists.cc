// The keyword and filter dialog.
#include "door/settings/keyword_lists.h"

#include "door/console/caller_console.h"
#include "door/settings/menu_text.h"

namespace door {

namespace {

constexpr int kCarriageReturn = 13;

// The words of one list's texts.
struct ListWords {
  const char* singular;  // "Keyword"
  const char* plural;    // "Keywords"
  const char* lower;     // "keyword"
};

// One set of texts per list; EditWordList and its helpers take the set as a parameter, so both
// lists run through the same code.
constexpr ListWords kKeywordWords{"Keyword", "Keywords", "keyword"};
constexpr ListWords kFilterWords{"Filter", "Filters", "filter"};

// A hot letter in parentheses: the parentheses in colour 9, the rest in 11.
void Choice(const char* key, const std::string& text) {
  Say(9, "(");
  Say(11, key);
  Say(9, ")");
  Say(11, text);
}

void EnterToQuit() {
  Say(9, "[");
  Say(11, "ENTER");
  Say(9, "]");
}

void ShowListMenu(const ListWords& w) {
  const std::string plural = w.plural;
  PrintLine("");
  Choice("A", "dd " + plural + ", ");
  Choice("D", "elete " + plural + ", ");
  Choice("L", "ist " + plural + ", or ");
  EnterToQuit();
  SayLine(11, " to quit.");
  Say(9, plural + " may be up to ");
  Say(11, "20 ");
  Say(9, "chars. (");
  Say(11, "10 max.");
  SayLine(9, ")");
  PrintText(":");
  SetColor(11);
}

// Asks for one word after "\r\n\r\n<question>, or [ENTER] to quit.".
std::string AskWord(const std::string& question) {
  Say(11, "\r\n\r\n" + question + ", or ");
  EnterToQuit();
  SayLine(11, " to quit.");
  PrintText(":");
  SetColor(11);
  return ReadAnswer(kWordMax);
}

// Runs until an empty answer or a full list. The check comes before every question, so once the
// last free slot is filled the next pass prints the limit message and leaves. The limit itself is
// slots.size(), while the text spells out 10; keep the two in step.
void AddWords(WordSlots& slots, const ListWords& w) {
  PrintText("A");
  for (;;) {
    if (UsedWordSlots(slots) == slots.size()) {
      SetColor(11);
      PrintLine(std::string("\r\n\r\nSorry, there is a maximum of 10 ") + w.lower + " definitions.");
      PrintLine("Please (D)elete some before adding more.");
      return;
    }
    const std::string word = AskWord(std::string("Please enter a new ") + w.singular);
    if (word.empty()) return;
    // The result can be ignored: the check at the top of this pass found a free slot.
    AddWordToSlots(slots, word);
  }
}

void DeleteWords(WordSlots& slots, const ListWords& w) {
  PrintText("D");
  for (;;) {
    if (UsedWordSlots(slots) == 0) {
      Say(11, std::string("\r\n\r\nYou do not currently have any ") + w.plural + " defined.\r\n");
      return;
    }
    const std::string word = AskWord(std::string("Please enter the ") + w.singular + " to delete");
    if (word.empty()) return;
    if (!DeleteWordFromSlots(slots, word)) {
      Say(11, std::string("\r\nThe ") + w.singular + " ");
      PrintText(word);
      PrintText(" was not found.\r\n");
    }
  }
}

void ListWordsOf(const WordSlots& slots, const ListWords& w) {
  PrintText("L");
  SayLine(9, std::string("\r\n\r\nYour Current ") + w.plural);
  SetColor(11);
  for (const std::string& word : slots) {
    // Deleting leaves gaps between used slots, so empty ones are skipped rather than ending the
    // list.
    if (!word.empty()) PrintLine(word);
  }
  if (UsedWordSlots(slots) == 0) SayLine(15, "   ==None Found==");
  PrintLine("");
}

void EditWordList(WordSlots& slots, const ListWords& w) {
  for (;;) {
    ShowListMenu(w);
    int key = 0;
    while (key != 'A' && key != 'D' && key != 'L' && key != kCarriageReturn) key = GetInputKey();
    if (key == kCarriageReturn) break;
    if (key == 'A') AddWords(slots, w);
    if (key == 'D') DeleteWords(slots, w);
    if (key == 'L') ListWordsOf(slots, w);
  }
  ClearScreen();
}

}  // namespace

// Takes the first gap, so a new word can land ahead of older ones. Duplicates aren't looked for
// and take a second slot. Keep empty words out: one would return true and leave the slot free.
bool AddWordToSlots(WordSlots& slots, std::string_view word) {
  for (std::string& slot : slots) {
    if (!slot.empty()) continue;
    // Cuts to 20 characters, one above the dialog's limit of 19: a 25-character word passed in
    // directly would keep its first 20.
    slot = std::string(word.substr(0, kWordMax + 1));
    return true;
  }
  return false;
}

bool DeleteWordFromSlots(WordSlots& slots, std::string_view word) {
  for (std::string& slot : slots) {
    // Free slots are passed over first, or an empty `word` would match one and count as a
    // deletion. The comparison respects case.
    if (slot.empty() || slot != word) continue;
    // Other slots don't move, and a duplicate further on stays.
    slot.clear();
    return true;
  }
  return false;
}

std::size_t UsedWordSlots(const WordSlots& slots) {
  std::size_t used = 0;
  for (const std::string& slot : slots) used += slot.empty() ? 0 : 1;
  return used;
}

void EditKeywords(records::DoorUser& user) { EditWordList(user.keywords, kKeywordWords); }

void EditFilters(records::DoorUser& user) { EditWordList(user.filters, kFilterWords); }

}  // namespace door
