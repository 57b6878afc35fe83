// Reading the BBS's message areas for the setup program's pick lists.
#include "setup/lists/setup_area_list.h"

#include <cstdio>

#include "common/support/crc32.h"
#include "common/support/shown_path.h"
#include "common/support/text_helpers.h"
#include "setup/install/new_config.h"

namespace setup {

namespace {

// The task numbers tried for "%T" (two digits) and "%N" (one digit).
struct TaskTokens {
  const char* two_digits;
  const char* one_digit;
};
constexpr TaskTokens kTaskTries[] = {{"00", "0"}, {"01", "1"}, {"02", "2"}};

std::string FillTaskTokens(const std::string& path, const TaskTokens& task) {
  std::string out = path;
  support::ReplaceAllText(out, "%T", task.two_digits, support::kNoCapacityLimit);
  support::ReplaceAllText(out, "%N", task.one_digit, support::kNoCapacityLimit);
  return out;
}

}  // namespace

std::string ResolveMaxPrmPath(const std::string& configured) {
  std::string path;
  for (const TaskTokens& task : kTaskTries) {
    path = FillTaskTokens(configured, task);
    if (dosfs::IsRegularFile(path)) break;
  }
  return path;
}

dosfs::File OpenMaxAreaData(SetupState& state, std::string& note) {
  dosfs::File file;
  if (!ReadMaxPrm(state, ResolveMaxPrmPath(state.config.max_prm_path), note)) return file;
  const std::string& base = state.max_prm->message_area_base;
  const std::string name = (support::KeepsPathsAsTyped() ? base : support::UpperCased(base)) + ".DAT";
  FreeMaxPrm(state);
  file = dosfs::File::Open(name, dosfs::kRead);
  if (!file.IsOpen()) note = "Unable to open " + support::ShownPathWithHint(name) + ".";
  return file;
}

int ReadMaxArea(dosfs::File& area_file, std::int64_t offset, maximus::MaxAreaRecord& area) {
  // A record that runs past the end of the file ends the walk as the end of
  // the file does: what follows it cannot be found.
  return maximus::ReadMaxAreaRecord(area_file, offset, area) ? 1 : 0;
}

SetupAreaList BuildAreaList(dosfs::File& area_file, const records::DoorUser* caller) {
  SetupAreaList list;
  maximus::MaxAreaRecord area;
  std::int64_t offset = maximus::kMaxAreaFirstRecord;
  while (ReadMaxArea(area_file, offset, area) == 1) {
    if (!area.tag.empty()) {
      SetupAreaNode node;
      node.name = area.name.substr(0, kAreaNodeNameMax);
      node.offset = offset;
      node.tag_crc = support::Crc32String(area.tag);  // the reader upper-cased it
      list.push_back(std::move(node));
    }
    // Every record moves the walk forward, so a damaged length cannot loop.
    offset = area.next_offset;
  }
  if (caller) MarkCallerSelections(list, *caller);
  return list;
}

void MarkCallerSelections(SetupAreaList& list, const records::DoorUser& caller) {
  for (SetupAreaNode& node : list) {
    node.selected = node.forced = node.blocked = false;
    node.personal = 0;
    for (const records::AreaSelection& entry : caller.selections) {
      if (entry.tag_crc == records::kSelectionEndMark) break;
      if (entry.tag_crc != node.tag_crc) continue;
      node.selected = true;
      if (entry.flags & records::kSelectionForced) node.forced = true;
      if (entry.flags & records::kSelectionBlocked) {
        node.blocked = true;
        node.forced = node.selected = false;
      }
      if (entry.flags & records::kSelectionPersonal) {
        node.personal |= records::kSelectionPersonal;
      } else if (entry.flags & records::kSelectionPersonalAndAll) {
        node.personal |= records::kSelectionPersonalAndAll;
      }
    }
  }
}

void FreeAreaList(SetupAreaList& list) {
  list.clear();
  list.shrink_to_fit();
}

std::string FormatAreaPickRow(const maximus::MaxAreaRecord& area) {
  char row[200];
  std::snprintf(row, sizeof row, "\033A%c%-9.9s  \033A%c%-18.18s  \033A%c%-41.41s", 30, area.name.c_str(),
                31, area.tag.c_str(), 27, area.description.c_str());
  return row;
}

}  // namespace setup
