// Help set-up and the help viewer.
#include "video/help.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "video/backend.h"
#include "video/box.h"
#include "video/cells.h"
#include "video/char_class.h"
#include "video/help_categories.h"
#include "video/help_file.h"
#include "video/help_text.h"
#include "video/video_error.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video {
namespace {

// Shows topics of a help file in a window and lets the user follow links between them. InitHelp
// creates the single HelpSystem and installs ShowHelp as the help handler; the setters then change
// that object in place. ShowHelp saves the interrupted program's state, opens the window and
// passes the topic to ShowTopics, which reads and parses one topic at a time and gives it to a
// HelpViewer. The viewer returns where to go next, and topic -1 ends the loop. The history ring
// belongs to HelpSystem, so it outlasts the viewers and lets a later one resume an earlier
// position.
constexpr std::size_t kFileNameSize = 162;

// A topic of -1 marks a free slot. The position is filled in when a link is followed from the
// topic; until then it stays at the top left.
struct HistoryEntry {
  std::int16_t topic = -1;
  std::int16_t column = 0, row = 0, top_line = 0;
};

struct HelpSystem {
  std::string file_name;
  ItemAction open_hook = nullptr;
  HistoryEntry history[kHelpHistory];
  // Index in history of the topic now shown.
  int ring = 0;
  const char* title = " Help ";
  std::uint8_t title_position = 1, title_attr = 0;
  std::uint8_t left = 8, top = 3, right = 71, bottom = 21, box_type = 0;
  std::uint8_t frame_attr = 0, fill_attr = 0, text_attr = 0, link_attr = 0, selected_link_attr = 0;
  std::uint8_t caret_attr = 0, ampersand_attr = 0, tilde_attr = 0;
  std::uint16_t version = kHelpFileVersion;
  std::uint8_t page_label_attr = 0, key_label_attr = 0, description_attr = 0;
  bool running = false;
};

// Null means that help is not set up; the setters and ShowHelp test for it.
HelpSystem* help = nullptr;
KeyCode help_key = 0;

bool PushForHotkey() { return PushCurrentHelpCategory() == 0; }
void PopForHotkey() { PopHelp(); }

// Where the viewer goes after a topic.
struct NextTopic {
  std::int16_t topic;  // -1: end help
  bool back;           // shown at its saved position
};

// One topic on the screen.
class HelpViewer {
 public:
  // Derives the text area from the window, leaving the bottom rows to the separator, the key
  // labels and the border. The default window, rows 3 to 21 and columns 8 to 71, gives rows 4 to
  // 18 and columns 10 to 69: 15 lines of 60 cells.
  HelpViewer(HelpSystem& h, std::vector<HelpLine> lines, const HistoryEntry* resume)
      : h_(h), lines_(std::move(lines)) {
    area_top_ = h.top + 1;
    area_bottom_ = h.bottom - 3;
    area_left_ = h.left + 2;
    area_right_ = h.right - 2;
    if (resume) {
      top_line_ = resume->top_line;
      row_ = resume->row;
      column_ = resume->column;
    }
    Clamp();
  }
  NextTopic Run();

 private:
  int Rows() const { return area_bottom_ - area_top_ + 1; }
  int Columns() const { return area_right_ - area_left_ + 1; }
  int Line() const { return top_line_ + row_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  int LastRow() const { return std::min(Rows(), LineCount() - top_line_) - 1; }
  const HelpLink* LinkAtCursor() const;
  void Clamp();
  void DrawDecorations();
  void DrawLine(int row);
  void DrawAll();
  void NextLink(bool forward);
  bool Key(KeyCode key, NextTopic* next);
  void Click();
  // Column of the line's last cell, held inside the area: an empty line gives 0, and 80 cells in
  // 60 columns give 59.
  int LineEnd(int line) const {
    int n = line < LineCount() ? static_cast<int>(lines_[static_cast<std::size_t>(line)].cells.size()) : 0;
    return std::clamp(n - 1, 0, Columns() - 1);
  }

  HelpSystem& h_;
  std::vector<HelpLine> lines_;
  int area_top_, area_bottom_, area_left_, area_right_;
  int top_line_ = 0, row_ = 0, column_ = 0;
};

// Run calls this before each draw, so the key handlers may leave the cursor past the text. The top
// line is settled first because LastRow depends on it.
void HelpViewer::Clamp() {
  top_line_ = std::clamp(top_line_, 0, std::max(0, LineCount() - 1));
  row_ = std::clamp(row_, 0, std::max(0, LastRow()));
  column_ = std::clamp(column_, 0, Columns() - 1);
}

// Both end columns belong to the link. The result points into lines_, which lets DrawLine
// recognise the link by its address.
const HelpLink* HelpViewer::LinkAtCursor() const {
  if (Line() >= LineCount()) return nullptr;
  for (const HelpLink& link : lines_[static_cast<std::size_t>(Line())].links) {
    if (column_ >= link.first_column && column_ <= link.last_column) return &link;
  }
  return nullptr;
}

// The places used here are repeated as numbers in Click and Key: the page buttons, the label
// offsets and the border marks on rows top + 2 and bottom - 4. Moving one of them means changing
// both sides.
void HelpViewer::DrawDecorations() {
  MouseHidden hidden;
  DrawSeparator(static_cast<std::uint8_t>(h_.bottom - 2 - (h_.top + 1)), 0, static_cast<std::uint8_t>(h_.right - h_.left - 1),
                h_.box_type, h_.frame_attr);
  PutBorderChar(3, 2, h_.page_label_attr, 30);
  PutBorderChar(3, static_cast<std::uint8_t>(h_.bottom - 4 - h_.top), h_.page_label_attr, 31);
  PutString(static_cast<std::uint8_t>(h_.bottom - 2), static_cast<std::uint8_t>(h_.right - 16), h_.page_label_attr, "[PgUp]");
  PutString(static_cast<std::uint8_t>(h_.bottom - 2), static_cast<std::uint8_t>(h_.right - 8), h_.page_label_attr, "[PgDn]");
  struct Label {
    int at;
    const char* text;
    bool key;
  };
  static const Label kLabels[] = {{0, "<Alt-F1>", true},   {9, "Prev Help Link", false}, {27, "<Shift-F1>", true},
                                  {38, "Help Index", false}, {51, "<Tab/\x18Tab>", true},  {62, "Next/Prev Xref", false}};
  auto row = static_cast<std::uint8_t>(h_.bottom - 1);
  for (const Label& l : kLabels) {
    int column = area_left_ + l.at;
    // A label that would run over the right border is left out whole. In the default window the
    // one at 51 fills columns 61 to 70 and stays, while the one at 62 would reach column 85 and is
    // dropped.
    if (column + static_cast<int>(std::strlen(l.text)) > h_.right) continue;
    PutString(row, static_cast<std::uint8_t>(column), l.key ? h_.key_label_attr : h_.description_attr, l.text);
  }
}

void HelpViewer::DrawLine(int row) {
  int line = top_line_ + row;
  int width = std::min(Columns(), kCellBufferCells);
  std::uint8_t cells[kCellBufferBytes];
  const HelpLink* under = LinkAtCursor();
  int cursor_line = Line();
  for (int i = 0; i < width; ++i) {
    // Cells are pairs of character and attribute. Blanking the row first makes a short line, or a
    // row past the end of the topic, wipe what stood there before.
    cells[2 * i] = ' ';
    cells[2 * i + 1] = h_.fill_attr;
  }
  if (line < LineCount()) {
    const HelpLine& l = lines_[static_cast<std::size_t>(line)];
    for (int i = 0; i < width && i < static_cast<int>(l.cells.size()); ++i) {
      const HelpCell& c = l.cells[static_cast<std::size_t>(i)];
      std::uint8_t attr = h_.text_attr;
      switch (c.style) {
        case HelpStyle::kCaret: attr = h_.caret_attr; break;
        case HelpStyle::kAmpersand: attr = h_.ampersand_attr; break;
        case HelpStyle::kTilde: attr = h_.tilde_attr; break;
        case HelpStyle::kLink:
          // Comparing addresses highlights the whole link when the cursor is on one of its cells,
          // and leaves other links on the line alone.
          attr = (line == cursor_line && under == &l.links[static_cast<std::size_t>(c.link)]) ? h_.selected_link_attr
                                                                                           : h_.link_attr;
          break;
        case HelpStyle::kText: break;
      }
      cells[2 * i] = c.ch;
      cells[2 * i + 1] = attr;
    }
  }
  MouseHidden hidden;
  WriteCellRun(static_cast<std::uint8_t>(area_top_ + row), static_cast<std::uint8_t>(area_left_), cells,
               static_cast<std::uint16_t>(width));
}

void HelpViewer::DrawAll() {
  for (int r = 0; r < Rows(); ++r) DrawLine(r);
}

// Looks on the cursor's own line first, then line by line in the given direction, and scrolls just
// far enough to show the link found. With no link that way the cursor stays where it is.
void HelpViewer::NextLink(bool forward) {
  int line = Line();
  const auto& here = lines_[static_cast<std::size_t>(line)].links;
  if (forward) {
    for (const HelpLink& l : here) {
      if (l.first_column > column_) {
        column_ = l.first_column;
        return;
      }
    }
    for (int n = line + 1; n < LineCount(); ++n) {
      const auto& links = lines_[static_cast<std::size_t>(n)].links;
      if (links.empty()) continue;
      if (n - top_line_ >= Rows()) top_line_ = n - Rows() + 1;
      row_ = n - top_line_;
      column_ = links.front().first_column;
      return;
    }
    return;
  }
  for (auto it = here.rbegin(); it != here.rend(); ++it) {
    // A link under the cursor is passed over, since its last column is not left of the cursor;
    // going back therefore reaches the one before it.
    if (it->last_column < column_) {
      column_ = it->first_column;
      return;
    }
  }
  for (int n = line - 1; n >= 0; --n) {
    const auto& links = lines_[static_cast<std::size_t>(n)].links;
    if (links.empty()) continue;
    if (n < top_line_) top_line_ = n;
    row_ = n - top_line_;
    column_ = links.back().first_column;
    return;
  }
}

// A left click: the keys it stands for go through the key ring.
void HelpViewer::Click() {
  int r = ClickRow, c = ClickColumn;
  int x = area_left_;
  // A click on the cursor's own cell acts as Enter, so a first click moves to a link and a second
  // on the same cell follows it.
  if (r == area_top_ + row_ && c == area_left_ + column_) {
    StuffKey(kKeyEnter);
  } else if (r == h_.bottom - 2 && c >= h_.right - 8 && c <= h_.right - 3) {
    StuffKey(kKeyPgDn);
  } else if (r == h_.bottom - 2 && c >= h_.right - 16 && c <= h_.right - 11) {
    StuffKey(kKeyPgUp);
  } else if (r == h_.bottom - 1) {
    // These ranges match the label offsets in DrawDecorations. Columns 51 to 54 and 56 to 60 are
    // the two halves of one label, with the slash at 55 between them.
    if (c >= x && c <= x + 7) StuffKey(kKeyAltF1);
    else if (c >= x + 27 && c <= x + 36) StuffKey(kKeyShiftF1);
    else if (c >= x + 51 && c <= x + 54) StuffKey(kKeyTab);
    else if (c >= x + 56 && c <= x + 60) StuffKey(kKeyShiftTab);
  } else if (r >= area_top_ && r <= area_bottom_ && c >= area_left_ && c <= area_right_) {
    // A click below the last line is taken as it comes; Clamp pulls it back before the next draw.
    row_ = r - area_top_;
    column_ = c - area_left_;
  }
}

// Acts on one key; true when the topic is left, with *next.
bool HelpViewer::Key(KeyCode key, NextTopic* next) {
  int rows = Rows();
  switch (MainKey(key)) {
    case kKeyEsc: *next = {-1, false}; return true;
    case kKeyEnter:
    case kKeySpace:
    case kKeyPadEnter:
      if (const HelpLink* link = LinkAtCursor()) {
        // The position goes into the current topic's entry before leaving, so that Alt-F1 can
        // return to this link.
        HistoryEntry& e = h_.history[h_.ring];
        e.row = static_cast<std::int16_t>(row_);
        e.column = static_cast<std::int16_t>(column_);
        e.top_line = static_cast<std::int16_t>(top_line_);
        *next = {link->target, false};
        return true;
      }
      return false;
    case kKeyTab: NextLink(true); return false;
    case kKeyShiftTab: NextLink(false); return false;
    case kKeyUp:
      if (row_ > 0) --row_;
      else if (top_line_ > 0) --top_line_;
      return false;
    case kKeyDown:
      if (Line() + 1 >= LineCount()) return false;
      if (row_ < rows - 1) ++row_;
      else ++top_line_;
      return false;
    case kKeyLeft: column_ = std::max(0, column_ - 1); return false;
    case kKeyRight: column_ = std::min(Columns() - 1, column_ + 1); return false;
    case kKeyHome: column_ = 0; return false;
    case kKeyEnd: column_ = LineEnd(Line()); return false;
    case kKeyPgUp:
      row_ = 0;
      top_line_ = std::max(0, top_line_ - rows);
      return false;
    case kKeyPgDn:
      if (top_line_ + rows < LineCount()) {
        top_line_ += rows;
        row_ = 0;
      } else {
        row_ = LastRow();
      }
      return false;
    case kKeyCtrlHome: row_ = column_ = 0; return false;
    case kKeyCtrlEnd:
      // The row is set first, because LineEnd is then asked about the line it selects.
      row_ = LastRow();
      column_ = LineEnd(Line());
      return false;
    case kKeyCtrlPgUp: top_line_ = row_ = column_ = 0; return false;
    case kKeyCtrlPgDn:
      top_line_ = std::max(0, LineCount() - rows);
      row_ = LastRow();
      column_ = LineEnd(Line());
      return false;
    case kKeyAltF1: {
      // Adding the ring size first keeps the index from going negative, so slot 0 steps back to
      // the last slot.
      int previous = (h_.ring + kHelpHistory - 1) % kHelpHistory;
      if (h_.history[previous].topic == -1) return false;
      // Freeing the slot being left marks where the way back ends: after a full turn round the
      // ring, the next step meets -1 and stops.
      h_.history[h_.ring].topic = -1;
      h_.ring = previous;
      *next = {h_.history[previous].topic, true};
      return true;
    }
    case kKeyShiftF1:
      // Topic 0 starts a fresh trail, so Alt-F1 cannot go back past it.
      for (HistoryEntry& e : h_.history) e = HistoryEntry{};
      h_.ring = 0;
      *next = {0, false};
      return true;
    default: break;
  }
  if (IsRightClick(key)) {
    *next = {-1, false};
    return true;
  }
  if (IsMiddleClick(key)) {
    StuffKey(kKeyAltF1);
  } else if (IsLeftClick(key)) {
    Click();
  } else if (key == MouseCode(kMouseHeld, kButtonLeft) && ClickColumn == h_.right) {
    if (ClickRow == h_.top + 2) StuffKey(kKeyUp);
    if (ClickRow == h_.bottom - 4) StuffKey(kKeyDown);
  }
  return false;
}

NextTopic HelpViewer::Run() {
  DrawDecorations();
  NextTopic next{-1, false};
  for (;;) {
    Clamp();
    // The whole page is drawn again for each key, so that the link highlight follows the cursor.
    DrawAll();
    SetCursorXY(static_cast<std::uint8_t>(area_left_ + column_), static_cast<std::uint8_t>(area_top_ + row_));
    if (Key(GetKey(), &next)) break;
  }
  // The next topic uses the same window, so text and decorations are wiped before its viewer
  // starts.
  FillWindow(h_.fill_attr);
  return next;
}

void ShowMessage(const std::string& message) {
  TextWindow* w = ActiveWindow();
  if (w) w->text_attr = help->text_attr;
  WriteText(("\n" + message + "\nPress [Enter] to continue.").c_str());
  WaitKey(-1);
}

// Shows topics from the file until the viewer ends.
void ShowTopics(std::int16_t topic) {
  dosfs::File file = dosfs::File::Open(help->file_name, dosfs::kRead);
  if (!file.IsOpen()) {
    ShowMessage(HelpStatusMessage(HelpStatus::kCannotOpen, help->file_name));
    return;
  }
  // A new topic advances the ring before it is stored, so the first one goes to slot 1, and Alt-F1
  // from there meets the free slot 0.
  for (HistoryEntry& e : help->history) e = HistoryEntry{};
  help->ring = 0;
  NextTopic next{topic, false};
  while (next.topic != -1) {
    std::string text;
    HelpStatus status = ReadHelpTopic(file, next.topic, help->version, &text);
    if (status != HelpStatus::kOk) {
      ShowMessage(HelpStatusMessage(status, help->file_name));
      return;
    }
    const HistoryEntry* resume = nullptr;
    // On the way back Key has already moved the ring, so that entry is reused with its saved
    // position. A new topic takes the following slot and overwrites the oldest entry once the ring
    // is full.
    if (next.back) {
      resume = &help->history[help->ring];
    } else {
      help->ring = (help->ring + 1) % kHelpHistory;
      help->history[help->ring] = HistoryEntry{next.topic, 0, 0, 0};
    }
    HelpViewer viewer(*help, ParseHelpText(text), resume);
    next = viewer.Run();
  }
}

}  // namespace

std::int16_t InitHelp(const char* file_name, KeyCode key, std::uint8_t fill_attr, std::uint8_t frame_attr,
                      std::uint8_t text_attr, std::uint8_t link_attr, std::uint8_t selected_link_attr,
                      std::uint8_t caret_attr, std::uint8_t ampersand_attr, std::uint8_t tilde_attr,
                      std::uint8_t box_type, ItemAction open_hook, std::uint16_t version) {
  if (file_name == nullptr) {
    CloseHelp();
    VideoError = 0;
    return 0;
  }
  // A second call reuses the object: title text and window limits set earlier stay, while file,
  // colours and box type are replaced.
  if (help == nullptr) help = new (std::nothrow) HelpSystem;
  if (help == nullptr) return Fail(kErrNoMemory, -2);
  // A name longer than 161 bytes is cut, not refused.
  std::string name(file_name, strnlen(file_name, kFileNameSize - 1));
  for (char& c : name) c = static_cast<char>(NlsToUpper(static_cast<std::uint8_t>(c)));
  help->file_name = name;
  help->fill_attr = fill_attr;
  help->frame_attr = help->title_attr = frame_attr;
  help->text_attr = text_attr;
  help->link_attr = link_attr;
  help->selected_link_attr = selected_link_attr;
  help->caret_attr = caret_attr;
  help->ampersand_attr = ampersand_attr;
  help->tilde_attr = tilde_attr;
  help->box_type = box_type;
  help->open_hook = open_hook;
  help->version = version;
  // These three, like title_attr, are derived from the colours given, so SetHelpColors and
  // SetHelpTitle have to be called after InitHelp to take lasting effect.
  help->page_label_attr = frame_attr;
  help->key_label_attr = caret_attr;
  help->description_attr = text_attr;
  MarkHelpSetUp(true);
  help_key = key;
  HelpKey = key;
  HelpHandler = ShowHelp;
  HelpCategoryPush = PushForHotkey;
  HelpCategoryPop = PopForHotkey;
  VideoError = 0;
  return 0;
}

void CloseHelp() {
  // ShowHelp and the viewer still use the object while help is on the screen, so the request is
  // ignored then.
  if (help && help->running) return;
  MarkHelpSetUp(false);
  delete help;
  help = nullptr;
  HelpKey = 0;
  HelpHandler = nullptr;
  HelpCategoryPush = nullptr;
  HelpCategoryPop = nullptr;
}

namespace {

// A setter's change, applied only while help is set up: 0, or -1 (20).
template <typename Change>
std::int16_t ChangeHelp(Change change) {
  if (help == nullptr) return Fail(kErrNoHelp);
  change(*help);
  VideoError = 0;
  return 0;
}

}  // namespace

std::int16_t SetHelpTitle(const char* text, std::uint8_t position, std::uint8_t attr) {
  return ChangeHelp([&](HelpSystem& h) {
    // Only the pointer is stored, so the text has to stay valid for as long as help may show it.
    h.title = text;
    h.title_position = position;
    h.title_attr = attr;
  });
}

std::int16_t SetHelpWindow(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                           std::uint8_t box_type) {
  return ChangeHelp([&](HelpSystem& h) {
    // The limits are stored unchecked; ShowHelp tests when it opens the window whether they leave
    // enough room.
    h.top = top;
    h.left = left;
    h.bottom = bottom;
    h.right = right;
    h.box_type = box_type;
  });
}

std::int16_t SetHelpColors(std::uint8_t page_label_attr, std::uint8_t key_label_attr,
                           std::uint8_t description_attr) {
  return ChangeHelp([&](HelpSystem& h) {
    h.page_label_attr = page_label_attr;
    h.key_label_attr = key_label_attr;
    h.description_attr = description_attr;
  });
}

std::int16_t SetHelpKey(KeyCode key) {
  return ChangeHelp([&](HelpSystem&) {
    help_key = key;
    HelpKey = key;
  });
}

void ShowHelp() {
  if (help == nullptr) {
    VideoError = kErrNoHelp;
    return;
  }
  // A call from inside help returns here, so there is one viewer at a time.
  if (help->running) return;
  help->running = true;
  std::int16_t saved_category = CurrentHelpCategory;
  std::uint8_t saved_esc = EscEnabled;
  // Esc has to reach the viewer even where the program disabled it, and the program's hot keys are
  // set aside while help is up. Both are put back at the end.
  EscEnabled = 1;
  HotkeyEntry* callers = SwapHotkeyList(nullptr);
  PushMouseMode(ComponentPointerMode(kHelpPointer));
  // The viewer's area needs room for its decorations and at least one line.
  bool room = help->bottom >= help->top + 5 && help->right >= help->left + 5;
  // The smallest window let through, with bottom at top + 5 and right at left + 5, leaves 2 lines
  // of 2 cells. Without room or a window nothing is shown, but the restoring steps below still
  // run.
  if (room && OpenWindow(help->top, help->left, help->bottom, help->right, help->box_type, help->frame_attr,
                         help->fill_attr) != -1) {
    SetWindowTitle(help->title, help->title_position, help->title_attr);
    if (help->open_hook) help->open_hook();
    PushCursor(0, -1, -1, -1);
    // The current category comes first; when it is 0, the nearest one on the stack is tried.
    std::int16_t topic = saved_category != 0 ? saved_category : NearestStackedCategory();
    if (topic == 0) ShowMessage(HelpStatusMessage(HelpStatus::kNoHelp, help->file_name));
    else ShowTopics(topic);
    PopCursor();
    CloseWindow();
  }
  EscEnabled = saved_esc;
  PopMouseMode();
  // Hot keys defined while help was up are cleared before the swap; afterwards this would clear
  // the caller's own list.
  ClearHotkeys();
  SwapHotkeyList(callers);
  CurrentHelpCategory = saved_category;
  help->running = false;
  // The interrupted program finds no error left over from help, even when the window could not be
  // opened.
  VideoError = 0;
}

}  // namespace video
