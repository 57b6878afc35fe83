// Overlapping shadowed windows with titles and teletype text, driven by
// keys: "1"/"2" bring a window to the top, arrows move the top window,
// "q" ends. With "--twice" the library is started a second time; with
// "--pid FILE" the process id is written to FILE first.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "video/backend.h"
#include "video/keys.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace {

using namespace video;

// The shadow and title calls take no handle, so they must follow OpenWindow directly, while the
// new window is the active one. The title keeps the background of the frame attribute and sets its
// low four bits: 0x1F | 0x0F stays 0x1F.
std::int32_t OpenShadowed(int top, int left, int bottom, int right, std::uint8_t frame, std::uint8_t fill,
                          const char* title) {
  std::int32_t handle = OpenWindow(static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                                   static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right), 1, frame,
                                   fill);
  SetWindowShadow(1, 0x08);
  SetWindowTitle(title, 2, static_cast<std::uint8_t>(frame | 0x0F));
  return handle;
}

void ShowKey(std::int32_t status, KeyCode key) {
  // The handle is kept so the same window can be active again afterwards; otherwise the arrow keys
  // in main would move the status window.
  std::int32_t back = ActiveWindow()->handle;
  ActivateWindow(status);
  char text[32];
  // The leading carriage return makes each report overwrite the last. Code 0x0071 gives "KEY
  // 0071", as long as the "KEY ----" placeholder.
  std::snprintf(text, sizeof text, "\rKEY %04X", key);
  WriteText(text);
  ActivateWindow(back);
}

}  // namespace

int main(int argc, char** argv) {
  bool twice = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--twice") == 0) twice = true;
    if (std::strcmp(argv[i], "--pid") == 0 && i + 1 < argc) {
      // The increment consumes the file name, so it is not scanned as an option.
      if (std::FILE* f = std::fopen(argv[++i], "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
      }
    }
  }
  // The option has to be cleared before the library starts.
  VideoOptions &= static_cast<std::uint16_t>(~kOptBlinkControl);
  VideoLibraryInit();
  if (twice) VideoLibraryInit();

  // The fill character is global, so it is changed just for the background window and set back to
  // a blank before the others open.
  WindowFillChar = 0xB1;
  OpenWindow(0, 0, static_cast<std::int16_t>(ScreenRows - 1), static_cast<std::int16_t>(ScreenColumns - 1), 5, 0x17,
             0x17);
  WindowFillChar = ' ';
  std::int32_t status = OpenWindow(static_cast<std::int16_t>(ScreenRows - 3), 2,
                                   static_cast<std::int16_t>(ScreenRows - 2), 30, 5, 0x70, 0x70);
  WriteText("KEY ----");
  std::int32_t first = OpenShadowed(2, 4, 12, 44, 0x1F, 0x1E, " First ");
  WriteText("Teletype text in the first window.\r\n\tTabbed line.\r\n");
  // The literals are split because a hex escape takes in every hex digit that follows: "\x1bA"
  // would be read as one number.
  WriteText("\x1b" "A\x1c" "Red on blue\x1b" "A\x1e" " and back.\r\n");
  // Twelve lines are more than the window's eleven rows (2 to 12), so the text has to scroll.
  for (int i = 1; i <= 12; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "Scrolling line %d\r\n", i);
    WriteText(line);
  }
  WriteText("First window end");
  std::int32_t second = OpenShadowed(7, 30, 17, 70, 0x2F, 0x2E, " Second ");
  WriteText("The second window covers the first.\r\n");
  WriteText("Keys: 1 2 arrows q");

  for (;;) {
    KeyCode key = GetKey();
    ShowKey(status, key);
    TextWindow* w = ActiveWindow();
    int row = PosRow(w->outer_top_left), col = PosColumn(w->outer_top_left);
    // The low byte selects the character keys. Their continue goes on with the outer loop and
    // skips the arrow switch, which compares the whole code.
    switch (key & 0xFF) {
      case 'q':
        CloseAllWindows();
        VideoLibraryExit();
        std::puts("demo done");
        return 0;
      case '1':
        ActivateWindow(first);
        continue;
      case '2':
        ActivateWindow(second);
        continue;
      default:
        break;
    }
    switch (key) {
      case kKeyUp: MoveWindow(static_cast<std::int16_t>(row - 1), static_cast<std::int16_t>(col)); break;
      case kKeyDown: MoveWindow(static_cast<std::int16_t>(row + 1), static_cast<std::int16_t>(col)); break;
      case kKeyLeft: MoveWindow(static_cast<std::int16_t>(row), static_cast<std::int16_t>(col - 1)); break;
      case kKeyRight: MoveWindow(static_cast<std::int16_t>(row), static_cast<std::int16_t>(col + 1)); break;
      default: break;
    }
  }
}
