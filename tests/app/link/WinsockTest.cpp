// Address values and their texts.
#include <gtest/gtest.h>

#include "link/Winsock.h"
#include "platform/ErrorReport.h"

using namespace Winsock;

TEST(Winsock, ResolvesDottedAddressesAndNames) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"169.254.255.1", 0x01FFFEA9},
      {"127.0.0.1", 0x0100007F},
      {"0.0.0.0", 0},
      {"010.0.0.1", 0x0100000A},  // decimal, never octal
      {"255.255.255.255", -1},
      {"1.2.3", -1},
      {"1.2.3.4.5", -1},
      {"1.2.3.256", -1},
      {"1..3.4", -1},
      {"0x7f.0.0.1", -1},  // other numeric forms are no dotted address
      {"0x7f000001", -1},
      {"127.1", -1},
      {" 1.2.3.4", -1},
      {"1.2.3.4 ", -1},
      {"", -1},
      {"1234", -1},  // digits only are never looked up as a name
      {"localhost", 0x0100007F},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveHostname(c.text), c.value) << c.text;
}

TEST(Winsock, AddressTextsAndParts) {
  EXPECT_EQ(GetIPAddressAsString(0x01FFFEA9), "169.254.255.1");
  EXPECT_EQ(GetIPAddressAsString(-1), "255.255.255.255");
  EXPECT_EQ(GetIPAddressAsString(0), "0.0.0.0");

  // Only the number of dots counts, which must be three. Letters and empty parts pass, so a true
  // result does not mean that ResolveHostname accepts the text.
  for (const char* yes : {"1.2.3.4", "a.b.c.d", "1..3.4"}) EXPECT_TRUE(IsIPAddress(yes)) << yes;
  for (const char* no : {"1.2.3", "1.2.3.4.5", ""}) EXPECT_FALSE(IsIPAddress(no)) << no;

  struct Case {
    const char* text;
    int16_t part;
    const char* result;
  };
  // Part 4 is everything after the third dot, hence "1.5". A part number outside 1 to 4 gives an
  // empty text before the dots are looked at, as "1.2" with part 5 shows.
  const Case cases[] = {
      {"169.254.255.1", 1, "169"}, {"169.254.255.1", 2, "254"}, {"169.254.255.1", 3, "255"},
      {"169.254.255.1", 4, "1"},   {"10.0.0.1.5", 4, "1.5"},    {"1..3.4", 2, ""},
      {"1.2.3.4", 0, ""},          {"1.2.3.4", 5, ""},          {"1.2", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractIPaddressPart(c.text, c.part), c.result) << c.text << " " << c.part;
  // Too few dots for the part asked for is the caller's error.
  EXPECT_THROW(ExtractIPaddressPart("1.2", 3), platform::AppError);
  EXPECT_THROW(ExtractIPaddressPart("1.2.3", 4), platform::AppError);
  // Parts 1 to 3 need the dot that ends them, so the second part of "1.2" throws although its text
  // is there.
  EXPECT_THROW(ExtractIPaddressPart("1.2", 2), platform::AppError);
  EXPECT_EQ(ExtractIPaddressPart("1.2", 1), "1");
  EXPECT_THROW(ExtractIPaddressPart("12", 1), platform::AppError);
}

TEST(Winsock, StartsOnce) {
  SocketsLayer layer;
  std::string d1 = "untouched", d2;
  EXPECT_TRUE(StartWinsock(layer, d1));
  EXPECT_TRUE(Started(layer));
  EXPECT_FALSE(d1.empty());
  // A repeated start succeeds but leaves the description empty. Starts are not counted: the single
  // EndWinsock below ends the layer after two calls.
  EXPECT_TRUE(StartWinsock(layer, d2));
  EXPECT_TRUE(d2.empty());  // already started: not started again
  EndWinsock(layer);
  EXPECT_FALSE(Started(layer));
}
