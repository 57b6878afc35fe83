/*
 * Runs an in-memory terminal from a script and checks what a program using it would see. Scripted
 * keys, ticks, raw bytes and mouse states come due as calls move a simulated clock. Drawing goes
 * to a shadow screen, and a wait for input flushes the changes to the displayed copy and the
 * output bytes.
 */
#include "platform/term/recording_terminal.h"

#include <gtest/gtest.h>

#include "platform/term/null_terminal.h"

namespace term {
namespace {

TEST(RecordingTerminal, WaitingForAKeyBringsTheScreenUpToDate) {
  RecordingTerminal t;
  t.screen().PutText(2, 4, "\xC9\xCD\xBB", 0x1F);
  t.ScriptKey(kKeyEnter);
  EXPECT_EQ(t.displayed().At(2, 4).ch, ' ');
  EXPECT_EQ(t.ReadKey(-1), kKeyEnter);
  EXPECT_EQ(t.DisplayedRow(2).substr(4, 3), "\xC9\xCD\xBB");
  EXPECT_NE(t.output().find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_EQ(t.writes(), 1);
  // Nothing changed: the next wait writes nothing.
  t.Delay(10);
  // Both waits count as flushes, but only the first found changed cells, so flushes and writes
  // differ.
  EXPECT_EQ(t.flushes(), 2);
  EXPECT_EQ(t.writes(), 1);
  t.screen().PutText(0, 0, "x", 0x07);
  t.Delay(0);
  EXPECT_EQ(t.writes(), 2);
  EXPECT_NE(t.last_write().find('x'), std::string::npos);
}

TEST(RecordingTerminal, ScriptedTicksPassBeforeTheNextInput) {
  RecordingTerminal t;
  t.ScriptKey('a');
  t.ScriptTicks(3);
  t.ScriptKey(kKeyF1);
  EXPECT_EQ(t.PeekKey(), 'a');
  EXPECT_EQ(t.ReadKey(0), 'a');
  EXPECT_EQ(t.PeekKey(), kNoKey);  // F1 is still three ticks away
  EXPECT_EQ(t.ReadKey(100), kNoKey);
  // A tick lasts about 55 ms, so the 100 ms wait crosses one tick and ends before the third, where
  // F1 is due.
  EXPECT_EQ(t.Ticks(), 1u);
  EXPECT_EQ(t.ReadKey(-1), kKeyF1);
  EXPECT_EQ(t.Ticks(), 3u);
  EXPECT_TRUE(t.script_done());
  // Nothing more will come: an unbounded wait gives up at once.
  EXPECT_EQ(t.ReadKey(-1), kNoKey);
  t.Delay(550);
  EXPECT_EQ(t.Ticks(), 13u);
}

TEST(RecordingTerminal, PollingLoopsMakeProgressWithAnAdvance) {
  RecordingTerminal t;
  t.SetPollAdvanceMs(10);
  t.ScriptTicks(2);
  t.ScriptKey(kKeyEsc);
  int polls = 0;
  while (t.PeekKey() == kNoKey && polls < 100) ++polls;
  // Ten polls come back empty; the eleventh call reaches 110 ms, which is two ticks, and returns
  // Esc uncounted.
  EXPECT_EQ(polls, 10);
  EXPECT_EQ(t.now_ms(), 110u);
}

TEST(RecordingTerminal, BytesAndMouseGoThroughTheDecoders) {
  RecordingTerminal t;
  t.ScriptBytes("\x1b[<0;11;4M\x1b[1;5A\x1b");
  t.ScriptMouse({kMouseRight, 3, 4});
  t.ScriptBytes("\x1b[<0;11;4m");
  // The mouse report ahead of it is kept out of the key stream, so Ctrl-Up is the first key.
  EXPECT_EQ(t.ReadKey(0), 0x8DE0);
  EXPECT_EQ(t.ReadKey(0), kKeyEsc);
  MouseEvent e;
  ASSERT_TRUE(t.NextMouseEvent(&e));
  EXPECT_EQ(e, (MouseEvent{kMouseLeft, 10, 3}));
  ASSERT_TRUE(t.NextMouseEvent(&e));
  EXPECT_EQ(e, (MouseEvent{kMouseRight, 3, 4}));
  ASSERT_TRUE(t.NextMouseEvent(&e));
  EXPECT_EQ(e, (MouseEvent{0, 10, 3}));
  EXPECT_FALSE(t.NextMouseEvent(&e));
  EXPECT_EQ(t.MouseButtons(), 0);
}

TEST(RecordingTerminal, DiscardDropsPendingInput) {
  RecordingTerminal t;
  t.ScriptKey('x');
  t.ScriptMouse({kMouseLeft, 0, 0});
  t.DiscardInput();
  MouseEvent e;
  EXPECT_EQ(t.PeekKey(), kNoKey);
  EXPECT_FALSE(t.NextMouseEvent(&e));
}

TEST(Terminal, LogicalScreenLimits) {
  const struct {
    TerminalSize reported, logical;
    bool fits;
  } rows[] = {
      {{80, 25}, {80, 25}, true},   {{100, 40}, {100, 40}, true}, {{200, 90}, {132, 60}, true},
      {{79, 50}, {80, 50}, false},  {{132, 24}, {132, 24}, true},  {{80, 23}, {80, 24}, false},
      {{0, 0}, {80, 24}, false},
  };
  for (const auto& row : rows) {
    // Columns clamp to 80..132 and rows to 24..60 independently. Only a size below a minimum fails
    // to fit: 200x90 fits and is cut to 132x60.
    EXPECT_EQ(LogicalScreenSize(row.reported), row.logical) << row.reported.columns << "x" << row.reported.rows;
    EXPECT_EQ(FitsLogicalScreen(row.reported), row.fits) << row.reported.columns << "x" << row.reported.rows;
  }
}

TEST(NullTerminal, KeepsCellsAndGivesNoKeys) {
  NullTerminal t;
  t.screen().Resize(132, 60);
  t.screen().PutText(0, 0, "hello", 0x07);
  t.Flush();
  EXPECT_EQ(t.screen().At(0, 4).ch, 'o');
  EXPECT_EQ(t.QuerySize(), (TerminalSize{132, 60}));
  EXPECT_EQ(t.PeekKey(), kNoKey);
  // A wait without limit has to return too, since no key can ever come.
  EXPECT_EQ(t.ReadKey(-1), kNoKey);
  EXPECT_EQ(t.ReadKey(0), kNoKey);
  MouseEvent e;
  EXPECT_FALSE(t.NextMouseEvent(&e));
}

}  // namespace
}  // namespace term
