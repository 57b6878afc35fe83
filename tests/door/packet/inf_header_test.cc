/*
 * Tests the packet's INF header and the area records behind it. The password helpers, the allowed
 * attributes and the area flag word are checked by direct calls, while the other fixture tests
 * write an INF file into a temporary directory and parse it back with the separate packet reader,
 * so a misplaced field shows up as a wrong value. Those tests first adjust the shared user, area
 * list or access rule, then write, then read; a later change shows only after another write.
 */
#include "door/packet/inf_header.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/packet/packet_files.h"
#include "door/packet/packet_password.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/packet/packet_reader.h"

namespace door {
namespace {

struct ShiftCase {
  const char* text;
  const char* stored;
};

// The table pins the stored bytes themselves, which a round trip alone would not: 'A' is 65 and is
// stored as 55, which is '7', and a blank, 32, becomes the control byte 22.
TEST(PacketPasswordTest, EveryByteIsStoredTenLowerAndReadBackTenHigher) {
  const ShiftCase cases[] = {
      {"A", "7"},
      {"Secret9", "I[Yh[j/"},
      {"zz", "pp"},
      {" ~", "\x16t"},
  };
  for (const ShiftCase& c : cases) {
    EXPECT_EQ(ShiftPacketText(c.text), c.stored) << c.text;
    EXPECT_EQ(UnshiftPacketText(ShiftPacketText(c.text)), c.text);
  }
  // The stored byte wraps below zero; reading wraps back.
  EXPECT_EQ(ShiftPacketText("\x05"), "\xFB");
  // In one byte, 5 - 10 gives 251, which is 0xFB, and 251 + 10 is 261, which drops back to 5.
  EXPECT_EQ(UnshiftPacketText("\xFB"), "\x05");
}

TEST(PacketPasswordTest, ControlAndHighBitCharactersAreRefused) {
  EXPECT_TRUE(IsStorablePacketPassword("Plain text 123!~"));
  EXPECT_TRUE(IsStorablePacketPassword(""));
  // One bad byte is enough to refuse the whole text, wherever it stands. DEL is 127, directly
  // above '~', the highest character accepted here.
  for (const char* bad : {"line\nend", "tab\there", "\x7F", "caf\xE9"}) {
    EXPECT_FALSE(IsStorablePacketPassword(bad)) << bad;
  }
}

class InfFileTest : public ::testing::Test {
 protected:
  // The job holds pointers to the config, the user and the node list, so a test can alter those
  // members after construction and the next write sees the change. They are declared ahead of
  // job_, which is therefore destroyed first.
  InfFileTest() {
    job_.inf.config = &config_;
    job_.inf.user = &user_;
    job_.inf.caller_level = 100;
    job_.inf.netmail_credit = 500;
    job_.inf.netmail_debit = 120;
    job_.inf.acs = GrantOnly({"FWD", "CRASH", "HOLD", "GATE"});
    job_.work_directory = dir_.path() + "/";
    job_.nodes = &areas_.nodes;
    job_.load_area = areas_.Loader();
  }

  // WriteInfFile is the only writer used here, so the other three files of the set are created
  // empty to complete the packet for the reader.
  qvtest::ReadPacket Read() {
    for (const char* ext : {"MIX", "FTI", "DAT"}) dir_.WriteFile(std::string("HARBOUR.") + ext, "");
    return qvtest::ReadPacketFiles(dir_.path(), "HARBOUR");
  }

  qvtest::TempDir dir_;
  records::DoorConfig config_ = PacketTestConfig();
  records::DoorUser user_ = PacketTestUser();
  PacketTestAreas areas_;
  PacketJob job_;
};

TEST_F(InfFileTest, HeaderFieldsLieAtTheirOffsets) {
  ASSERT_EQ(WriteInfFile(job_), 1);
  const qvtest::ReadPacket p = Read();
  ASSERT_TRUE(p.ok) << p.error;
  const qvtest::ReadInfHeader& h = p.header;
  EXPECT_EQ(h.version, 3);
  // Unused slots come back as empty strings in their places, so a file name keeps its slot number.
  EXPECT_EQ(h.reader_files, (std::vector<std::string>{"NEWS.TXT", "", "RULES.TXT", "", "LAST.TXT"}));
  EXPECT_EQ(h.reserved_66_75, std::string(10, '\0'));
  EXPECT_EQ(h.name, "Bob Reader");
  EXPECT_EQ(h.alias, "Bobby");
  EXPECT_EQ(UnshiftPacketText(h.stored_password), "Secret9");
  EXPECT_NE(h.stored_password, "Secret9");
  EXPECT_EQ(h.password_kind, 3);
  EXPECT_EQ(h.zone, 2);
  EXPECT_EQ(h.net, 250);
  EXPECT_EQ(h.node, 7);
  EXPECT_EQ(h.point, 0);
  EXPECT_EQ(h.sysop, "Sam Sysop");
  EXPECT_EQ(h.bbs_name, "Harbour Light BBS");
  EXPECT_EQ(h.max_request_files, 4);
  // Hot keys, graphics (not turned off), extended information, numeric
  // extensions; not expert, own messages kept.
  EXPECT_EQ(h.caller_flags, 0x0001 | 0x0008 | 0x0020 | 0x0040);
  EXPECT_EQ(h.keywords[0], "modem");
  EXPECT_EQ(h.filters[9], "spam");
  EXPECT_EQ(h.macros[2], "Macro three");
  EXPECT_EQ(h.netmail_attributes, 0x0002 | 0x0200);  // crash and hold are granted
  EXPECT_EQ(h.credit, 500);
  EXPECT_EQ(h.debit, 120);
  EXPECT_EQ(h.may_forward, 1);
  // The file states the lengths of its own header and of the area, MIX and FTI records, so a
  // change to one of those layouts has to be matched here.
  EXPECT_EQ(h.header_length, 1230);
  EXPECT_EQ(h.area_length, 80);
  EXPECT_EQ(h.mix_length, 14);
  EXPECT_EQ(h.fti_length, 186);
  EXPECT_EQ(h.fixed[0], 1);
  EXPECT_EQ(h.fixed[1], 35);
  EXPECT_EQ(h.fixed[2], 71);
  EXPECT_EQ(h.packet_id, "HARBOUR");
  EXPECT_EQ(h.new_files_kind, 2);
  EXPECT_EQ(h.auto_macros[1], 1);
  EXPECT_EQ(h.max_packet_kb, 300);
  EXPECT_TRUE(h.zero_gaps);
  // No area was added to the list, and a header with no records behind it still parses.
  EXPECT_TRUE(p.areas.empty());
}

// The limit is given in bytes but stored as kilobytes in 16 bits. 0x7FFFFFFF bytes is over two
// million KB, so the field holds its maximum, 65535, and not the low bits of the result.
TEST_F(InfFileTest, HugePacketLimitSaturatesAndNewFilesKindFollowsTheOptions) {
  user_.max_packet_bytes = 0x7FFFFFFF;
  user_.options = records::kUserPlainNewFiles;
  user_.graphics_off = 1;
  ASSERT_EQ(WriteInfFile(job_), 1);
  qvtest::ReadPacket p = Read();
  EXPECT_EQ(p.header.max_packet_kb, 0xFFFF);
  EXPECT_EQ(p.header.new_files_kind, 1);
  EXPECT_EQ(p.header.caller_flags & 0x0008, 0);

  // With both options set, the one for no new files wins and the kind is 0; the plain option alone
  // gave 1 above.
  user_.options = records::kUserNoNewFiles | records::kUserPlainNewFiles;
  ASSERT_EQ(WriteInfFile(job_), 1);
  EXPECT_EQ(Read().header.new_files_kind, 0);
}

// The access rule grants nothing here, so all seven bits must come from the class flag. The class
// has level 100, the same as the caller's level set by the fixture.
TEST_F(InfFileTest, AClassThatMaySetAnyAttributeGetsAllSeven) {
  maximus::ClassTable classes;
  maximus::ClassRecord cls;
  cls.level = 100;
  cls.flags = maximus::kClassAnyAttribute;
  classes.classes.push_back(cls);
  job_.inf.classes = &classes;
  job_.inf.acs = GrantOnly({});
  EXPECT_EQ(AllowedNetmailAttributes(job_.inf), 0x0002 | 0x0010 | 0x0080 | 0x0200 | 0x0400 | 0x0800 | 0x1000);
}

// Three areas give four records: the gateway's is inserted directly behind NETMAIL, at index 2,
// and pushes FIDO.CHAT to index 3.
TEST_F(InfFileTest, EveryListedAreaHasARecordAndTheGatewayFollowsItsNetmailArea) {
  areas_.Add("1", true, MsgArea("LOCAL", "A\\", 0x0003), kNodePersonal);
  areas_.Add("2", false, MsgArea("NETMAIL", "N\\", 0x0008 | 0x0003));
  areas_.Add("3", true, MsgArea("FIDO.CHAT", "E\\", 0x0010 | 0x0002 | 0x0004));
  ASSERT_EQ(WriteInfFile(job_), 1);
  qvtest::ReadPacket p = Read();
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.areas.size(), 4u);
  EXPECT_EQ(p.areas[0].tag, "LOCAL");
  EXPECT_EQ(p.areas[0].id, "1");
  EXPECT_EQ(p.areas[0].description, "LOCAL area");
  EXPECT_EQ(p.areas[0].flags & (0x0001 | 0x1000), 0x0001 | 0x1000);
  EXPECT_EQ(p.areas[1].tag, "NETMAIL");
  EXPECT_EQ(p.areas[1].flags & 0x0001, 0) << "not selected, still listed";
  EXPECT_EQ(p.areas[2].id, "GATE");
  EXPECT_EQ(p.areas[2].tag, "INTERNET");
  EXPECT_EQ(p.areas[2].description, "Internet e-mail");
  // The gateway's flags are not those of its netmail area: 0x02B9 contains the selected bit
  // 0x0001, although NETMAIL is not selected.
  EXPECT_EQ(p.areas[2].flags, 0x02B9);
  EXPECT_EQ(p.areas[2].network_type, 1);
  EXPECT_EQ(p.areas[3].tag, "FIDO.CHAT");
  EXPECT_EQ(p.areas[3].network_type, 0);

  // A caller who may not use the gateway sees no gateway record.
  job_.inf.acs = GrantOnly({});
  ASSERT_EQ(WriteInfFile(job_), 1);
  p = Read();
  ASSERT_EQ(p.areas.size(), 3u);
  for (const qvtest::ReadInfArea& a : p.areas) EXPECT_EQ(a.network_type, 0);
}

// The inputs of InfAreaFlags that vary, and the flag word they must give. The word is compared
// whole, so a stray bit fails a case just as a missing one does.
struct AreaFlagCase {
  const char* what;
  bool selected;
  std::uint8_t node_flags;
  std::uint16_t attributes;
  std::int32_t override_flags;
  bool write_granted;
  std::uint32_t class_flags;
  std::uint16_t prm_flags;
  std::uint16_t expected;
};

TEST(InfAreaFlagsTest, FlagsComeFromTheNodeTheAttributesAndTheAccess) {
  // Most rows differ from the plain area in one respect, which ties each bit to its cause.
  // Attribute 0x0001 alone lacks the public bit 0x0002 and the high bit 0x0004, so 0x0080 and
  // 0x0200 join the 0x0020 for posting. The 0x4000 rule reverses the default for 0x0002: without
  // it an area needs the alias attribute to get the bit, with it only the real-name attribute
  // keeps the bit away.
  const AreaFlagCase cases[] = {
      {"plain local area", false, 0, 0x0003 | 0x0004, 0, true, 0, 0, 0x0020},
      {"selected personal", true, kNodePersonal, 0x0003 | 0x0004, 0, true, 0, 0, 0x0001 | 0x1000 | 0x0020},
      {"selected personal and All", true, kNodePersonalAndAll, 0x0003 | 0x0004, 0, true, 0, 0,
       0x0001 | 0x2000 | 0x0020},
      {"personal wins over personal and All", true, kNodePersonal | kNodePersonalAndAll, 0x0007, 0, true, 0, 0,
       0x0001 | 0x1000 | 0x0020},
      {"netmail", false, 0, 0x0008 | 0x0007, 0, true, 0, 0, 0x0008 | 0x0010 | 0x0020},
      {"echomail", false, 0, 0x0010 | 0x0007, 0, true, 0, 0, 0x0008 | 0x0020},
      {"read-only", false, 0, 0x0800 | 0x0007, 0, true, 0, 0, 0},
      {"read-only, class may post", false, 0, 0x0800 | 0x0007, 0, true, maximus::kClassPostReadOnly, 0, 0x0020},
      {"neither private nor public", false, 0, 0x0004, 0, true, 0, 0, 0x0040 | 0x0080},
      {"write access fails", false, 0, 0x0007, 0, false, 0, 0, 0},
      {"private only, no high bit", false, 0, 0x0001, 0, true, 0, 0, 0x0020 | 0x0080 | 0x0200},
      {"override flag", false, 0, 0x0007, records::kOverrideCarriedFlag, true, 0, 0, 0x0020 | 0x0100},
      {"alias attribute, rule clear", false, 0, 0x0007 | 0x0200, 0, true, 0, 0, 0x0020 | 0x0002},
      {"no real-name attribute, rule set", false, 0, 0x0007, 0, true, 0, 0x4000, 0x0020 | 0x0002},
      {"real-name attribute, rule set", false, 0, 0x0007 | 0x0100, 0, true, 0, 0x4000, 0x0020},
      {"anonymous", false, 0, 0x0007 | 0x0040, 0, true, 0, 0, 0x0020 | 0x0004},
  };
  records::DoorConfig config = PacketTestConfig();
  records::DoorUser user = PacketTestUser();
  for (const AreaFlagCase& c : cases) {
    AreaNode node;
    node.selected = c.selected;
    node.flags = c.node_flags;
    // The node and the class record below share level 50, which links the class flags to this
    // area; the row where the class may post to a read-only area depends on it.
    node.level = 50;
    AreaRecord area;
    area.attributes = c.attributes;
    area.override_flags = c.override_flags;
    area.write_acs = "WRITE";
    maximus::ClassTable classes;
    maximus::ClassRecord cls;
    cls.level = 50;
    cls.flags = c.class_flags;
    classes.classes.push_back(cls);
    InfContext context;
    context.config = &config;
    context.user = &user;
    context.classes = &classes;
    context.prm_flags = c.prm_flags;
    // The granted key is the same string as the area's write_acs; an empty list makes the write
    // check fail.
    context.acs = GrantOnly(c.write_granted ? std::vector<std::string>{"WRITE"} : std::vector<std::string>{});
    EXPECT_EQ(InfAreaFlags(node, area, context), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace door
