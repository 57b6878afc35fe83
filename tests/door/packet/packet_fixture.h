// A caller, a configuration and an area list for the packet tests, with
// the areas' records given directly (the list's own loading has its tests).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/packet/packet_files.h"
#include "door/packet/scan_list.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"

namespace door {

inline records::DoorConfig PacketTestConfig() {
  records::DoorConfig c;
  c.bbs_name = "Harbour Light BBS";
  c.sysop_name = "Sam Sysop";
  c.packet_id = "HARBOUR";
  c.address = {2, 250, 7, 0};
  c.max_request_files = 4;
  c.bulletin_files = {"NEWS.TXT", "", "RULES.TXT", "", "LAST.TXT"};
  c.gateway_area_number = "GATE";
  c.gateway_area_tag = "INTERNET";
  c.gateway_description = "Internet e-mail";
  c.gateway_netmail_tag = "netmail";
  c.gateway_acs = "GATE";
  c.acs[records::kAcsForwarding] = "FWD";
  c.acs[records::kAcsCrash] = "CRASH";
  c.acs[records::kAcsHold] = "HOLD";
  c.acs[records::kAcsFileAttach] = "ATTACH";
  c.acs[records::kAcsKillSent] = "KILL";
  c.acs[records::kAcsImmediate] = "IMMEDIATE";
  c.acs[records::kAcsFileRequest] = "REQUEST";
  c.acs[records::kAcsDirect] = "DIRECT";
  c.gateway_active = 1;
  return c;
}

inline records::DoorUser PacketTestUser() {
  records::DoorUser u = records::BlankDoorUser();
  u.login_name = "Bob Reader";
  u.alias = "Bobby";
  u.password = "Secret9";
  u.password_kind = 3;
  u.hotkeys = 1;
  u.extended_info = 1;
  u.options = records::kUserNumericExtensions;
  u.keywords[0] = "modem";
  u.filters[9] = "spam";
  u.macros[2] = "Macro three";
  u.auto_macros = {0, 1, 0};
  u.max_packet_bytes = 300000;
  return u;
}

// Access strings name what they grant; the test caller is granted those in
// `granted` (an empty string always passes).
inline AcsTest GrantOnly(std::vector<std::string> granted) {
  return [granted](std::string_view acs, int) {
    if (acs.empty()) return true;
    for (const std::string& g : granted) {
      if (acs == g) return true;
    }
    return false;
  };
}

struct PacketTestAreas {
  std::vector<AreaNode> nodes;
  std::vector<AreaRecord> records;

  void Add(const std::string& name, bool selected, AreaRecord record, std::uint8_t flags = 0) {
    AreaNode node;
    node.name = name;
    node.selected = selected;
    node.flags = flags;
    node.level = 100;
    nodes.push_back(node);
    records.push_back(std::move(record));
  }
  std::function<bool(std::size_t, AreaRecord&)> Loader() {
    return [this](std::size_t i, AreaRecord& out) {
      out = records.at(i);
      return true;
    };
  }
};

// A bundle's surroundings in a fresh directory: the log in `log_path`,
// the message bases' settings as they start, and a job for `config` and
// `user` over `areas` and `scan` that writes into WORK\.
inline void StartBundleJob(const std::string& log_path, const records::DoorConfig& config,
                           const records::DoorUser& user, PacketTestAreas& areas, std::vector<PacketScanNode>& scan,
                           PacketJob& job) {
  ResetLogForTests();
  LogSettings log;
  log.path = log_path;
  log.style = LogStyle::kDashed;
  ConfigureLog(log);
  MsgBase() = MsgBaseContext{};
  job.inf.config = &config;
  job.inf.user = &user;
  job.inf.caller_level = 100;
  job.work_directory = "WORK\\";
  job.nodes = &areas.nodes;
  job.load_area = areas.Loader();
  job.scan = &scan;
}

// The door's download without the archiver and the transfer: the scan of
// every area of `areas` for `user`, then `between` (what happens while the
// caller looks at the scan list), then the bundle of every new message and
// the INF, into WORK\.
inline void ScanAndBundle(PacketTestAreas& areas, const records::DoorConfig& config, const records::DoorUser& user,
                          const std::function<void()>& between) {
  const MatchCaller caller = MatchCallerFrom(user, config, nullptr, nullptr);
  DownloadScanState state;
  state.nodes.assign(areas.nodes.size(), PacketScanNode{});
  ScanSource source;
  source.nodes = &areas.nodes;
  source.longest_name = 4;
  source.load_area = areas.Loader();
  source.caller = &caller;
  ScanMessageAreas(source, state);
  between();

  PacketJob job;
  job.inf.config = &config;
  job.inf.user = &user;
  job.work_directory = "WORK\\";
  job.nodes = &areas.nodes;
  job.load_area = source.load_area;
  job.scan = &state.nodes;
  job.prepared_total = state.prepared_total;
  job.personal_match = PersonalMatcher(caller, 0);
  PacketBundler bundler(job);
  EXPECT_EQ(bundler.BundleMessages(), 1);
  EXPECT_EQ(WriteInfFile(job), 1);
}

inline AreaRecord MsgArea(const std::string& tag, const std::string& path, std::uint16_t attributes) {
  AreaRecord r;
  r.tag = tag;
  r.description = tag + " area";
  r.path = path;
  r.base_type = 1;
  r.attributes = attributes;
  return r;
}

// What a test of a whole download stands on: a fresh directory that is
// also the door's current one, a live line (the bundler prints its
// progress and waits for Enter after a failure), the test caller, settings
// and areas. `Base` is the test framework's fixture class.
template <typename Base>
class PacketDirTest : public Base {
 protected:
  PacketDirTest() : in_dir_(dir_.path()) {}
  void SetUp() override { ASSERT_TRUE(live_.opened()); }

  qvtest::TempDir dir_;
  qvtest::ScopedChdir in_dir_;
  qvtest::LiveComm live_;
  records::DoorConfig config_ = PacketTestConfig();
  records::DoorUser user_ = PacketTestUser();
  PacketTestAreas areas_;
};

}  // namespace door
