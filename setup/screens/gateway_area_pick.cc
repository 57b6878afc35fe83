// The destination NetMail area of the gateway, chosen from the setup
// program's area list.
#include <vector>

#include "common/maximus/area_files.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/lists/setup_area_list.h"
#include "setup/screens/gateway_screen.h"
#include "setup/screens/screen_help.h"

namespace setup {
namespace {

constexpr int kNoNetmailAreasHelp = 1400;

}  // namespace


// Leaves in destination the chosen tag, the old value when the list is left or the area file does
// not open, or nothing when there is no NetMail area to choose.
void PickNetmailArea(SetupState& state, std::string& destination, int help_category) {
  const std::string remembered = destination;
  destination.clear();
  dosfs::File area_file = OpenMaxAreaFile(state);
  // A BBS configuration that cannot be read keeps the destination it had.
  if (!area_file.IsOpen()) {
    destination = remembered;
    return;
  }
  SetupAreaList areas = LoadAreaList(area_file, nullptr);
  std::vector<std::string> rows;
  std::vector<std::string> tags;
  for (const SetupAreaNode& node : areas) {
    maximus::MaxAreaRecord area;
    // Records that cannot be read are passed over like those that are not NetMail. Rows and tags
    // are filled together, so the chosen row number also finds its tag.
    if (ReadMaxArea(area_file, node.offset, area) != 1 || !(area.attributes & maximus::kAreaNetmail)) continue;
    rows.push_back(FormatAreaPickRow(area));
    tags.push_back(area.tag);
  }
  // Freed before the empty test, so both ways out are covered.
  FreeAreaList(areas);
  if (rows.empty()) {
    ShowNote(kNoNetmailAreasNote, kWarningAttr, kNoNetmailAreasHelp);
    // The destination stays empty here, so the gateway is switched off with it.
    state.config.gateway_active = 0;
    return;
  }
  const int chosen = RunAreaPickList(rows, " Select Destination NetMail Area ", "Select Internet E-Mail Message Area",
                                     help_category);
  // A negative choice restores the old destination; a longer tag is cut to the field's length.
  destination = chosen < 0 ? remembered : tags[static_cast<std::size_t>(chosen)].substr(0, kGatewayNetmailTagLength);
}

void AddGatewayAreaPickHelp(HelpCategoryList& out) { out.push_back(kNoNetmailAreasHelp); }

}  // namespace setup
