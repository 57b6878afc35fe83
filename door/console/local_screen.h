// The door's local screen and keyboard as the console sees them: a text
// window on an 80-column screen that takes CP437 bytes (CR, LF, BS and form
// feed act as on a PC console), PC text attributes, and keys as PC key codes
// (scan code << 8 | character). The session picks the device: the terminal
// on the door's own stdin/stdout when there is one, else a null screen.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// One character cell of the local screen: a CP437 byte and a PC attribute.
struct LocalCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

class LocalScreen {
 public:
  virtual ~LocalScreen() = default;
  virtual int Rows() = 0;
  // Writes at the cursor in the current attribute, inside the text window.
  virtual void Write(std::string_view text) = 0;
  virtual void SetAttribute(int attribute) = 0;
  virtual int Attribute() = 0;
  // The text window: rows top..bottom (from 1) of the screen.
  virtual void SetWindow(int top, int bottom) = 0;
  virtual void ClearWindow() = 0;
  // Clears one screen row in `attribute`, outside any window.
  virtual void ClearRow(int row, int attribute) = 0;
  // Writes at a screen position (row and column from 1), outside any window.
  virtual void WriteAt(int row, int column, std::string_view text, int attribute) = 0;
  virtual void GetCursor(int& row, int& column) = 0;
  virtual void SetCursor(int row, int column) = 0;
  virtual bool KeyWaiting() = 0;
  // The next key; 0 when none is waiting.
  virtual int ReadKey() = 0;
  // The cell at a screen position (row and column from 1); a blank cell
  // where the screen keeps none.
  virtual LocalCell CellAt(int /*row*/, int /*column*/) { return LocalCell{}; }
  // Puts cells back at a screen position, outside any window.
  virtual void PutCells(int /*row*/, int /*column*/, const LocalCell* /*cells*/, int /*count*/) {}
  // Lent to a child program (the sysop's shell): the terminal is given back
  // as it was before the door took it, and the screen draws nothing and
  // reads no keys until it is taken back (which shows a blank screen).
  virtual void LendTerminal(bool /*lent*/) {}
  // True once the terminal under the screen has gone (its input ended).
  virtual bool TerminalGone() { return false; }
};

inline constexpr int kLocalColumns = 80;

// Rows of the local screen kept for redrawing later: the sysop's shell and
// chat draw over the session and give its screen back afterwards.
struct SavedScreen {
  int first_row = 1;
  int cursor_row = 1;
  int cursor_column = 1;
  int attribute = 0x07;
  std::vector<std::vector<LocalCell>> rows;  // kLocalColumns cells each
};

// Keeps rows first..last (from 1) with the cursor and the attribute.
SavedScreen SaveScreenRows(LocalScreen& screen, int first, int last);
// Puts the kept rows, the cursor and the attribute back.
void RestoreScreenRows(LocalScreen& screen, const SavedScreen& saved);

// A screen that shows nothing and has no keys (no terminal).
class NullLocalScreen : public LocalScreen {
 public:
  int Rows() override { return 25; }
  void Write(std::string_view) override {}
  void SetAttribute(int attribute) override { attribute_ = attribute; }
  int Attribute() override { return attribute_; }
  void SetWindow(int, int) override {}
  void ClearWindow() override {}
  void ClearRow(int, int) override {}
  void WriteAt(int, int, std::string_view, int) override {}
  void GetCursor(int& row, int& column) override { row = column = 1; }
  void SetCursor(int, int) override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return 0; }

 private:
  int attribute_ = 7;
};

// Keeps what was written and serves keys a test queued (tests).
class RecordingLocalScreen : public NullLocalScreen {
 public:
  void Write(std::string_view text) override;
  void ClearWindow() override;
  bool KeyWaiting() override;
  int ReadKey() override;
  void QueueKey(int key);
  std::string Text();
  int clears() { return clears_; }

 private:
  std::mutex mutex_;
  std::string text_;
  std::string keys_;  // pairs of bytes: character, scan code
  int clears_ = 0;
};

// The screen in use (a null screen until one is set).
LocalScreen& Local();
void SetLocalScreen(std::unique_ptr<LocalScreen> screen);

}  // namespace door
