// The steps that both scanners share: the start of a scan, the counting of
// one message above the lastread through the descriptor's callbacks, and
// the spinner that shows the caller the scan is moving.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/msgbase/area_descriptor.h"

namespace door {

// The descriptor's personalMatch; without one every message is accepted and
// none is personal.
int MatchPersonal(const AreaDescriptor& area, std::string_view to, std::string_view from, bool is_private,
                  bool& personal);

// Prints "-" and stores the area's highest number, the descriptor's
// lastread and the count. True when the walk should go on; false when the
// lastread is -1 or the area is empty, with `result` then set (1 for an
// empty area, 0 otherwise).
bool BeginScan(const AreaDescriptor& area, std::int32_t count, std::int32_t highest, ScanCounts& counts,
               int& result);

// Counts message `number` as the scan rules say: refused by personalMatch,
// not at all; else new, personal or "ALL", then keyword and filter hits.
void TallyMessage(const AreaDescriptor& area, std::int32_t number, std::string_view to, std::string_view from,
                  std::string_view subject, bool is_private, ScanCounts& counts);

// "\b" and the next spinner character every `every` ticks.
class ScanSpinner {
 public:
  explicit ScanSpinner(int every) : every_(every), ticks_left_(every) {}
  void Tick() {
    if (--ticks_left_ == 0) Turn();
  }

 private:
  void Turn();

  int every_;
  int ticks_left_;  // until the next character
  int next_ = 1;    // the backslash comes first
};

}  // namespace door
