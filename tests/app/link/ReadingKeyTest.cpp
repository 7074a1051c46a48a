#include <gtest/gtest.h>

#include "link/ReadingKey.h"

TEST(ReadingKey, PartsOfAKey) {
  struct Case {
    int32_t key;
    int32_t channelId, type, unit, channel, reading;
  };
  const Case cases[] = {
      {0x02010306, 0x02010300, 2, 1, 3, 6},
      {0x03640018, 0x03640000, 3, 100, 0, 24},
      {static_cast<int32_t>(0xFFFFFFFF), static_cast<int32_t>(0xFFFFFF00), -1, 255, 255, 255},
      {static_cast<int32_t>(0xFF000000), static_cast<int32_t>(0xFF000000), -1, 0, 0, 0},
      {static_cast<int32_t>(0x80FF00FF), static_cast<int32_t>(0x80FF0000), -128, 255, 0, 255},
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetChannelID(c.key), c.channelId) << c.key;
    EXPECT_EQ(GetUnitType(c.key), c.type) << c.key;
    EXPECT_EQ(GetUnit(c.key), c.unit) << c.key;
    EXPECT_EQ(GetChannel(c.key), c.channel) << c.key;
    EXPECT_EQ(GetReadingType(c.key), c.reading) << c.key;
  }
}
