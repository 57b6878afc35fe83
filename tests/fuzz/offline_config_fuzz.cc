// A caller's offline configuration as the upload applies it: an <id>.OLC
// (text with a global section and area sections) or an <id>.PDQ (a binary
// header and area tags), against a caller and a small area list held in
// memory. The first byte chooses the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/reply/offline_config.h"
#include "platform/os2/clock.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct World {
  records::DoorUser user = records::BlankDoorUser();
  door::SessionState session;
  door::AreaList areas;
  std::vector<door::AreaRecord> records;
  door::OfflineConfigTarget target;

  World() {
    user.keywords[0] = "OLDKEY";
    user.filters[0] = "OLDFILTER";
    user.macros[0] = "OLDMACRO";
    const char* tags[] = {"ECHO1", "ECHO2", "A_VERY_LONG_AREA_TAG_NAME", "SYSOP"};
    const std::uint8_t flags[] = {0, 0, door::kNodePersonal, door::kNodeForced};
    for (int i = 0; i < 4; ++i) {
      door::AreaNode node;
      node.name = tags[i];
      node.selected = true;
      node.flags = flags[i];
      areas.Append(node);
      door::AreaRecord record;
      record.tag = tags[i];
      record.description = "Area";
      records.push_back(record);
    }
    target.user = &user;
    target.session = &session;
    target.areas = &areas;
    target.load_area = [this](std::size_t i, door::AreaRecord& r) {
      if (i >= records.size()) return false;
      r = records[i];
      return true;
    };
    target.save_selections = [] {};
    target.show = [](int, std::string_view) {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  qvfuzz::ClearScratch();
  // The settings display pauses for the caller to read it; virtual time
  // lets a run go on at once.
  static os2::ManualClock clock;
  static os2::ScopedClock clock_scope(clock);
  if (size == 0) return 0;
  const bool pdq = (data[0] & 1) != 0;
  qvfuzz::WriteScratchFile(pdq ? "PKT.PDQ" : "PKT.OLC",
                           std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  World world;
  door::ProcessOfflineConfig(world.target, "", "PKT");
  return 0;
}
