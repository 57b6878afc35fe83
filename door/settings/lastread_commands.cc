// The lastread menu and its commands over the message-base layer.
#include "door/settings/lastread_commands.h"

#include <string>

#include "common/support/text_helpers.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/console/caller_console.h"
#include "door/msgbase/message_base.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/settings/menu_text.h"
#include "door/state/door_records.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// Four digits can be typed but kMaxLastreadDays is 999, so 1000 to 9999 are accepted and come back
// from ParseCappedCount as 999.
constexpr std::size_t kDaysDigits = 4;
constexpr std::size_t kCountDigits = 6;
constexpr std::uint32_t kDonePauseMs = 1500;
constexpr std::size_t kDescriptionColumn = 40;

int LastreadSlot() { return Maximus().caller.user.lastread_slot; }

bool OpenArea(const AreaDescriptor& area) {
  return BaseOpenArea(area, kOpenForRead);
}

// Asks `question` until the answer is all digits; none for an empty answer.
std::optional<long> AskNumber(int question_color, const char* question, std::size_t digits, long cap) {
  for (;;) {
    Say(question_color, question);
    SetColor(10);
    const std::string answer = ReadAnswer(digits);
    if (answer.empty()) return std::nullopt;
    if (auto number = ParseCappedCount(answer, cap)) return number;
  }
}

std::optional<long> AskDays() {
  return AskNumber(3, "Set lastread pointers back how many days: ", kDaysDigits, kMaxLastreadDays);
}

std::optional<long> AskCount(const char* question) { return AskNumber(7, question, kCountDigits, kMaxKeepCount); }

void SayNewLastread(std::int32_t lastread) {
  // The carriage return goes back over "Scanning...", which this longer text covers completely.
  Say(3, "\rLastread set to message #");
  SayLine(11, std::to_string(lastread) + "\r\n");
}

std::int32_t MoveLastread(const AreaDescriptor& area, bool by_messages, long amount) {
  // The casts to int lose nothing, since the caps given to AskNumber hold amounts to 999 days or
  // 65535 messages.
  return by_messages ? BaseLastreadKeepLast(area, LastreadSlot(), static_cast<int>(amount))
                     : BaseLastreadByDays(area, LastreadSlot(), static_cast<int>(amount));
}

// A key among `keys` from the menu input (keys arrive upper-cased).
int MenuKeyAmong(std::string_view keys) {
  for (;;) {
    const int key = GetMenuChoice();
    if (key != 0 && keys.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

// Runs `each` for every selected area of the list, in list order, with the
// area loaded and its descriptor filled; `each` returns false to stop.
template <typename Each>
void ForEachSelectedArea(Each each) {
  AreaList& areas = Areas();
  for (std::size_t i = 0; i < areas.nodes().size(); ++i) {
    if (!areas.nodes()[i].selected) continue;
    // Selecting comes before filling: FillCurrentAreaDescriptor loads whichever area is current,
    // and the callbacks read CurrentArea() for the same one. The list's current area isn't put
    // back after the walk.
    areas.SetCurrent(i);
    AreaDescriptor area;
    // An area that can't be loaded is passed over and the walk goes on; only `each` returning
    // false ends it early.
    if (!FillCurrentAreaDescriptor(area)) continue;
    if (!each(areas.nodes()[i], area)) return;
  }
}

}  // namespace

std::optional<long> ParseCappedCount(std::string_view answer, long cap) {
  if (answer.empty() || !support::IsAllDigits(answer)) return std::nullopt;
  long number = 0;
  for (char c : answer) {
    number = number * 10 + (c - '0');
    // Testing the cap after each digit stops long input before `number` can overflow, provided the
    // cap is far below the range of long. With cap 999, "1234" goes 1, 12, 123, 1234 and returns
    // 999; further digits would not even be read.
    if (number > cap) return cap;
  }
  return number;
}

bool FillCurrentAreaDescriptor(AreaDescriptor& out) {
  // Must come first, as CurrentArea() below is read for the record just loaded.
  if (!LoadCurrentArea()) return false;
  const AreaRecord& record = CurrentArea();
  const AreaSource source{record.path, record.tag, record.base_type, record.attributes, record.address};
  FillAreaDescriptor(source, static_cast<std::uint8_t>(Maximus().lastread_kind), Records().config.echotoss_path,
                     out);
  return true;
}

void ResetLastreadsGlobal(bool by_messages) {
  const std::optional<long> amount =
      by_messages ? AskCount("Download how many messages in each area: ") : AskDays();
  // One answer serves all selected areas, so it is asked before the walk, and an empty one leaves
  // them untouched.
  if (!amount) return;
  PrintText("\r\n");
  ForEachSelectedArea([&](const AreaNode&, AreaDescriptor& area) {
    if (!OpenArea(area)) return true;
    // A copy, because FitToWidth changes the string in place and the area's record must keep its
    // own text.
    std::string description = CurrentArea().description;
    support::FitToWidth(description, kDescriptionColumn);
    Say(13, description + " ");
    Say(12, "Scanning...");
    const std::int32_t lastread = MoveLastread(area, by_messages, *amount);
    // Eleven backspaces, the length of "Scanning...", so the result is written over it.
    PrintText(std::string(11, '\b'));
    // By days, -1 marks a base that can't be reset that way; it isn't a message number.
    if (!by_messages && lastread == -1) {
      SayLine(10, "Reset by days not supported!");
    } else {
      Say(3, "Lastread now set to msg #");
      SayLine(11, std::to_string(lastread));
    }
    BaseCloseArea(area);
    return true;
  });
}

void ResetLastreadsPerArea(bool by_messages) {
  ForEachSelectedArea([&](const AreaNode& node, AreaDescriptor& area) {
    Say(3, "Area ");
    Say(13, node.name);
    Say(3, " .. ");
    Say(10, CurrentArea().description);
    Say(15, "\r\nReset lastreads in this area (y,n,q): ");
    const int key = MenuKeyAmong("YNQ");
    // Q ends the whole walk; areas already answered keep their changes, since each is written at
    // once.
    if (key == 'Q') return false;
    if (key == 'N') {
      PrintLine("");
      return true;
    }
    PrintText("\r");
    if (!OpenArea(area)) return true;
    // Both questions simply return on an empty answer, so the area opened above is closed in
    // either case.
    if (by_messages) {
      AskKeepCount(area);
    } else {
      AskLastreadDays(area);
    }
    BaseCloseArea(area);
    return true;
  });
}

void AskLastreadDays(const AreaDescriptor& area) {
  const std::optional<long> days = AskDays();
  if (!days) return;
  Say(12, "Scanning...");
  SayNewLastread(MoveLastread(area, false, *days));
}

void AskKeepCount(const AreaDescriptor& area) {
  // The trailing blanks wipe what is left of the Y/N/Q question, and the last carriage return lets
  // the count line start at the left edge.
  Say(12, "\rScanning...                          \r");
  std::int32_t highest = 0;
  const std::int32_t count = BaseCountMessages(area, highest);
  Say(3, "This message area contains ");
  Say(13, std::to_string(count));
  PrintText(count == 1 ? " message." : " messages.");
  SayLine(3, "");
  const std::optional<long> keep = AskCount("Download how many messages in this area: ");
  if (!keep) return;
  Say(12, "Scanning...");
  SayNewLastread(MoveLastread(area, true, *keep));
}

void ResetLastreadMenu() {
  ClearScreen();
  Say(15, "Reset Lastread Pointers:\r\n");
  SayKeyed(14, "G", 7, ")lobally");
  PrintLine("");
  SayKeyed(14, "I", 7, ")ndividually");
  PrintLine("");
  SayKeyed(14, "Q", 7, ")uit");
  PrintLine("");
  Say(15, "\r\nSelect: ");
  const int scope = GetMenuChoice();
  // Any other key, Q included, falls through to the final ClearScreen with nothing changed.
  if (scope == 'G' || scope == 'I') {
    Say(15, scope == 'G' ? "\rGlobal change by:" : "\rIndividual change by:");
    SayKeyed(14, "  D", 7, ")ays  ");
    SayKeyed(14, "M", 7, ")essages  ");
    SayKeyed(14, "Q", 7, ")uit  ");
    Say(15, ": ");
    const int by = GetMenuChoice();
    if (Session().hotkeys) PrintLine(KeyText(by));
    if (by == 'D' || by == 'M') {
      PrintText("\r\n\r\n");
      if (scope == 'G') {
        ResetLastreadsGlobal(by == 'M');
      } else {
        ResetLastreadsPerArea(by == 'M');
      }
      Say(15, "\r\nDone!");
      // Holds "Done!" on screen for 1.5 seconds before ClearScreen removes it.
      os2::DosSleep(kDonePauseMs);
    }
  }
  ClearScreen();
}

}  // namespace door
