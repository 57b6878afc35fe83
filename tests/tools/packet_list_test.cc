// The packet lister over packet files written with the door's own record
// encoders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/msgbase/fti_record.h"
#include "door/packet/inf_header.h"
#include "door/packet/mix_record.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tools/packet-list/packet_listing.h"

namespace {

// The encoders get a bare pointer and no size, so size has to be the record's full length, or they
// would write past the buffer. Bytes an encoder leaves alone stay zero.
template <typename Record, typename Encode>
std::string Encoded(const Record& record, std::size_t size, Encode encode) {
  std::string bytes(size, '\0');
  encode(record, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

// A packet "HARBOUR" with two areas of the list, one holding two messages.
void WritePacket(const std::string& dir) {
  door::InfHeader header;
  header.name = "John Smith";
  header.bbs_name = "Quiet Harbour BBS";
  // The INF file is the header followed directly by one record per area of the list, whether or
  // not the area has messages.
  std::string inf = Encoded(header, door::kInfHeaderSize, door::EncodeInfHeader);
  inf += Encoded(door::InfAreaRecord{"1", "LOCAL", "Local chatter", 0, 0}, door::kInfAreaRecordSize,
                 door::EncodeInfAreaRecord);
  inf += Encoded(door::InfAreaRecord{"2", "FIDOTECH", "Technical echo", 0, 0}, door::kInfAreaRecordSize,
                 door::EncodeInfAreaRecord);
  std::string fti;
  // The numbers start at 2, so the listing has to show a message's own number and not its
  // position. Message 2 is addressed to the caller named in the header and message 3 to All, which
  // makes one personal message.
  for (std::uint16_t n : {2, 3}) {
    door::FtiRecord r;
    door::SetFtiNames(r, "Mary Jones", n == 2 ? "John Smith" : "All", "Picnic " + std::to_string(n));
    r.number = n;
    r.date = "02 Dec 26  10:30:00";
    fti += Encoded(r, door::kFtiRecordSize, door::EncodeFtiRecord);
  }
  qvtest::WriteFixtureFile(dir + "/HARBOUR.INF", inf);
  // The counts have to agree with the FTI records above: two messages in area 1, one of them
  // personal. Area 2 gets no record here, and the listing shows it as having no messages.
  qvtest::WriteFixtureFile(dir + "/HARBOUR.MIX",
                           Encoded(door::MixRecord{"1", 2, 1, 0}, door::kMixRecordSize, door::EncodeMixRecord));
  qvtest::WriteFixtureFile(dir + "/HARBOUR.FTI", fti);
  qvtest::WriteFixtureFile(dir + "/HARBOUR.DAT", std::string(8, ' '));
}

TEST(PacketListTest, NoPacketSaysOnlyThat) {
  qvtest::TempDir dir;
  dir.WriteFile("QHARBOR.ZIP", "not a packet");
  // One directory holds a file that doesn't belong to a packet, and the other doesn't exist.
  // Neither is an error: ok stays true in both cases.
  for (const std::string& where : {dir.path(), dir / "missing"}) {
    const qvtool::PacketListing listing = qvtool::ListPacket(where);
    EXPECT_TRUE(listing.ok);
    EXPECT_EQ(listing.text, "no packet\n");
  }
}

TEST(PacketListTest, ListsAreasCountsAndHeaders) {
  qvtest::TempDir dir;
  WritePacket(dir.path());
  const qvtool::PacketListing listing = qvtool::ListPacket(dir.path());
  ASSERT_TRUE(listing.ok) << listing.text;
  const std::string& t = listing.text;
  EXPECT_NE(t.find("Packet: HARBOUR\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Caller: John Smith\n"), std::string::npos) << t;
  EXPECT_NE(t.find("2 in the list, 1 with messages, 2 messages"), std::string::npos) << t;
  EXPECT_NE(t.find("  1  LOCAL  Local chatter  2 messages, 1 personal\n"), std::string::npos) << t;
  EXPECT_NE(t.find("#2  02 Dec 26  10:30:00  From: Mary Jones  To: John Smith  Subj: Picnic 2\n"),
            std::string::npos) << t;
  EXPECT_NE(t.find("To: All  Subj: Picnic 3\n"), std::string::npos) << t;
  EXPECT_NE(t.find("  2  FIDOTECH  Technical echo  (no messages)\n"), std::string::npos) << t;
}

TEST(PacketListTest, DamagedPacketIsAnErrorNotAListing) {
  qvtest::TempDir dir;
  WritePacket(dir.path());
  // Five bytes can't hold the two message headers that the MIX file announces. The other files
  // stay intact, so the packet is still found and the error text can name it.
  qvtest::WriteFixtureFile(dir / "HARBOUR.FTI", "short");
  const qvtool::PacketListing listing = qvtool::ListPacket(dir.path());
  EXPECT_FALSE(listing.ok);
  EXPECT_NE(listing.text.find("HARBOUR"), std::string::npos) << listing.text;
}

}  // namespace
