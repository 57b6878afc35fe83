// A tiny full-screen program for the real-terminal test: it draws coloured
// PC box characters and echoes every decoded key and mouse state, until 'q'.
// With an argument, it writes its process id to that file once drawn.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/term/real_terminal.h"

namespace {

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

void DrawFrame(term::ScreenShadow& s) {
  const std::uint8_t frame = 0x1E;
  s.PutText(1, 2, "\xC9" + std::string(30, '\xCD') + "\xBB", frame);
  for (int r = 2; r <= 4; ++r) {
    s.PutText(r, 2, "\xBA", frame);
    s.PutText(r, 33, "\xBA", frame);
  }
  s.PutText(5, 2, "\xC8" + std::string(30, '\xCD') + "\xBC", frame);
  s.PutText(2, 4, "TERM PROBE", 0x1F);
  s.PutText(3, 4, "\x01\x03\xB0\xB1\xB2\xDB", 0x4F);
  // Bytes from outside are drawn, never obeyed.
  s.PutText(4, 4, "\x1b[2J\x07", 0x1A);
}

}  // namespace

int main(int argc, char** argv) {
  auto t = term::RealTerminal::Open(0, 1);
  if (!t) {
    std::fprintf(stderr, "no terminal\n");
    return 2;
  }
  term::ScreenShadow& s = t->screen();
  DrawFrame(s);
  const term::TerminalSize size = t->QuerySize();
  s.PutText(7, 2, "SIZE " + std::to_string(size.columns) + "x" + std::to_string(size.rows), 0x07);
  s.SetCursorShape(term::CursorShape::kFullBlock);
  t->SetMouseReporting(true);
  t->Flush();
  // Once the screen is out whole; the file appears complete or not at all,
  // so a test that finds it can signal at once.
  if (argc > 1) {
    const std::string partial = std::string(argv[1]) + ".partial";
    if (FILE* f = std::fopen(partial.c_str(), "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
      std::rename(partial.c_str(), argv[1]);
    }
  }
  std::string history;
  for (;;) {
    const term::KeyCode key = t->ReadKey(100);
    term::MouseEvent m;
    while (t->NextMouseEvent(&m)) {
      s.PutText(12, 2,
                "MOUSE " + std::to_string(m.buttons) + " " + std::to_string(m.column) + " " +
                    std::to_string(m.row) + "    ",
                0x07);
    }
    if (key == term::kNoKey) continue;
    s.PutText(10, 2, "KEY " + Hex4(key), 0x0E);
    history += Hex4(key) + " ";
    if (history.size() > 75) history.erase(0, 5);
    s.PutText(11, 2, history, 0x07);
    if (key == 0x1071) break;  // q
  }
  t->Close();
  std::printf("probe done\n");
  return 0;
}
