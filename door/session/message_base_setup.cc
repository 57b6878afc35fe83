#include "door/session/message_base_setup.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "door/console/caller_console.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/reply/reply_toss.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"

namespace door {

void InstallMessageBaseContext() {
  MsgBaseContext& base = MsgBase();
  base.print_text = [](std::string_view text) { PrintText(text); };
  base.print_line = [](std::string_view text) { PrintLine(text); };
  base.set_color = [](int color) { SetColor(color); };
  base.edition_id = Session().edition_id;
  // The API is closed before the exit handler runs: registered only once a
  // Squish area opened, it runs ahead of the handler registered earlier.
  base.api_opened = [] {
    static bool registered = false;
    if (!registered) RegisterExitRoutine(SquishCloseApi);
    registered = true;
  };
  const std::int64_t started = Session().message_id_serial != 0 ? Session().message_id_serial : MsgBaseNow();
  auto serial = std::make_shared<std::uint32_t>(MessageIdSerialStart(started, Session().task_number));
  base.next_message_id = [serial] { return (*serial)++; };
}

}  // namespace door
