// The gateway and netmail security screens: the gateway's items are greyed
// while it is off, its destination comes from the BBS's NetMail areas, and
// both screens keep their numbers in range and their attributes in step.
#include <string>

#include "setup/screens/gateway_screen.h"
#include "setup/screens/netmail_attributes.h"
#include "setup/screens/netmail_security_screen.h"
#include "tests/setup/setup_screen_fixture.h"

namespace setuptest {
namespace {

// Each test queues its whole key script first and then calls Run, which plays it through the
// screen. Settings a test depends on must therefore be in state before Run.
class GatewayTest : public ScreenTest {
 protected:
  void Run() { setup::EditGateway(state); }
  // Moves the bar from the first item down to item `n` and chooses it.
  void Choose(int n) {
    // The count runs over the items Down can reach, so callers set gateway_active to 1 first; with
    // the gateway off the bar would not leave the first item.
    for (int i = 0; i < n; ++i) Keys({kDown});
    Keys({kEnter});
  }
};

TEST_F(GatewayTest, ItemsStayGreyedAndOutOfReachWhileTheGatewayIsOff) {
  // Down stays on the one enabled item; then on and off again.
  Keys({kDown, kEnter, kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.gateway_active, 0);
  EXPECT_TRUE(Shown(" Internet Gateway Configuration ")) << AllScreens();
  EXPECT_EQ(AttrOfShown("UUCP"), 7);
  // The last screen is drawn after the gateway has been on and off again, so 7 here shows that the
  // grey comes back.
  EXPECT_EQ(AttrOnLastScreen("UUCP"), 7);
  EXPECT_EQ(escapes, 0);
}

TEST_F(GatewayTest, ValuesShownInTheBrightAttributeWhileOn) {
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.gateway_active, 1);
  EXPECT_EQ(AttrOnLastScreen("UUCP"), 14) << AllScreens();
  // Address and attributes are the ones the configuration starts with; the test types neither.
  EXPECT_EQ(AttrOnLastScreen("1:1/31.0"), 14);
  EXPECT_TRUE(Shown("Private  Kill/Sent"));
}

TEST_F(GatewayTest, CostAboveSixteenBitsIsStoredAsTheLargest) {
  state.config.gateway_active = 1;
  Choose(10);
  Retype("70000");  // five digits fill the field; Enter takes them
  Keys({kEnter, kEsc});
  Run();
  // Plain truncation to sixteen bits would give 70000 - 65536 = 4464, so 65535 proves the value is
  // clamped.
  EXPECT_EQ(state.config.gateway_cost, 65535);
  EXPECT_EQ(escapes, 0);
}

TEST_F(GatewayTest, WrongGatewayAddressIsRefused) {
  state.config.gateway_active = 1;
  Choose(8);
  Retype("1:x");
  // Enter submits the address, the blank closes the note, the first Esc leaves the field that is
  // still open and the second leaves the screen.
  Keys({kEnter, ' ', kEsc, kEsc});
  Run();
  EXPECT_TRUE(Shown("Network Address is invalid.")) << AllScreens();
  EXPECT_EQ(state.config.gateway_address, (support::FidoAddress{1, 1, 31, 0}));
  EXPECT_EQ(escapes, 0);
}

TEST_F(GatewayTest, DestinationIsChosenFromTheNetMailAreas) {
  state.config.gateway_active = 1;
  Choose(5);
  // Choosing the item has already opened the area list; this Enter takes the entry under the bar,
  // and Esc leaves the screen.
  Keys({kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.gateway_netmail_tag, "NETMAIL");
  EXPECT_TRUE(Shown(" Select Destination NetMail Area ")) << AllScreens();
  EXPECT_FALSE(Shown("FIDOTECH")) << "an echo area is no destination";
  EXPECT_EQ(escapes, 0);
}

TEST_F(GatewayTest, EscInTheAreaListKeepsTheDestination) {
  state.config.gateway_active = 1;
  state.config.gateway_netmail_tag = "OLDNET";
  Choose(5);
  // One Esc closes the list, the other the screen.
  Keys({kEsc, kEsc});
  Run();
  EXPECT_EQ(state.config.gateway_netmail_tag, "OLDNET");
  EXPECT_EQ(escapes, 0);
}

TEST_F(GatewayTest, WithoutNetMailAreasTheGatewayIsSwitchedOff) {
  // Takes the NetMail mark off the first area, so the list has nothing to offer. Write has to come
  // before Run, because the screen gets its areas from the BBS's files.
  bbs.message_areas[0].attributes = 0x0001;
  bbs.Write();
  state.config.gateway_active = 1;
  state.config.gateway_netmail_tag = "OLDNET";
  Choose(5);
  // The blank answers the note. No list opens, so a single Esc is enough to leave.
  Keys({' ', kEsc});
  Run();
  EXPECT_TRUE(Shown(setup::kNoNetmailAreasNote)) << AllScreens();
  EXPECT_EQ(state.config.gateway_active, 0);
  // The old tag goes as well, so the configuration does not keep naming an area that cannot be
  // chosen.
  EXPECT_EQ(state.config.gateway_netmail_tag, "");
  EXPECT_EQ(escapes, 0);
}

TEST_F(GatewayTest, AttributesAndInternetAddressSwitch) {
  state.config.gateway_active = 1;
  Choose(9);
  // The keys toggle: starting from Private and Kill/Sent, c adds Crash, Alt-D adds Direct and P
  // takes Private away, which leaves Crash, Kill/Sent and Direct.
  Keys({'c', kAltD, 'P', kEnter});
  // The bar still stands on item 9, so two Downs reach item 11, the Internet address switch.
  Keys({kDown, kDown, kEnter, kEsc});
  Run();
  EXPECT_EQ(state.config.gateway_attributes, setup::kNetCrash | setup::kNetKillSent | setup::kNetDirect);
  EXPECT_EQ(state.config.gateway_options, 0x0001);
  EXPECT_TRUE(Shown(" Forced Net Status ")) << AllScreens();
  EXPECT_TRUE(Shown("Crash  Kill/Sent  Direct"));
  EXPECT_EQ(escapes, 0);
}

TEST(NetmailAttributesTest, TextAndKeys) {
  EXPECT_EQ(setup::NetmailAttributeText(0), "* None *");
  // 0x1283 has five bits set, and each gives one name, with two blanks between names.
  EXPECT_EQ(setup::NetmailAttributeText(0x1283), "Private  Crash  Kill/Sent  Hold  Direct");
  EXPECT_EQ(setup::NetmailAttributeForKey('h'), setup::kNetHold);
  EXPECT_EQ(setup::NetmailAttributeForKey(kAltC), setup::kNetCrash);
  // A key without an attribute gives 0, which stands for no bit at all.
  EXPECT_EQ(setup::NetmailAttributeForKey('x'), 0);
}

class SecurityTest : public ScreenTest {
 protected:
  void Run() { setup::EditNetmailSecurity(state); }
};

TEST_F(SecurityTest, AccessStringsCostAndForcedBits) {
  // Crash access is accepted with Enter, while the unlisted access is left with Esc and must keep
  // its old text. Then the cost is clamped, and F10 accepts the forced attributes just as Enter
  // would.
  Keys({'C'});
  Retype("Sysop");
  Keys({kEnter, 'u'});
  Retype("Normal");
  Keys({kEsc, 'N'});
  Retype("70000");
  Keys({kEnter, 'B', 'h', kF10, kEsc});
  Run();
  EXPECT_EQ(state.config.acs[records::kAcsCrash], "Sysop");
  EXPECT_EQ(state.config.acs[records::kAcsUnlistedNetmail], ">=65000");
  EXPECT_EQ(state.config.unlisted_cost, 65535);
  EXPECT_EQ(state.config.forced_netmail_attributes, setup::kNetHold);
  EXPECT_TRUE(Shown(" NetMail and Security Settings ")) << AllScreens();
  EXPECT_TRUE(Shown("Cost of Unlisted NetMail Msgs"));
  EXPECT_TRUE(Shown("ACS Required"));
  EXPECT_EQ(escapes, 0);
}

TEST(UnlistedCostTest, OutOfRangeIsTheLargest) {
  EXPECT_EQ(setup::UnlistedCostFor(70000), 65535);
  // Negative input also becomes the largest cost, not 0, so a mistyped value never makes unlisted
  // mail free.
  EXPECT_EQ(setup::UnlistedCostFor(-1), 65535);
  EXPECT_EQ(setup::UnlistedCostFor(250), 250);
}

}  // namespace
}  // namespace setuptest
