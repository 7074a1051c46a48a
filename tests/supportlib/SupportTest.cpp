// The support object's six conversions, reached as the program reaches
// them: through the library's object factory and its interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/Com.h"
#include "support/IGalvoraSupport.h"

extern "C" platform::ComObject* GalvoraCreateObject(const char* progId);

using namespace gsupport;

namespace {

// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

class Support : public ::testing::Test {
 protected:
  void SetUp() override {
    object_.reset(GalvoraCreateObject("GalvoraSupport.GalvoraSupport"));
    ASSERT_TRUE(object_);
    s = static_cast<IGalvoraSupport*>(object_->QueryInterface("IGalvoraSupport"));
    ASSERT_NE(s, nullptr);
  }
  std::unique_ptr<platform::ComObject> object_;
  IGalvoraSupport* s = nullptr;
};

TEST(SupportFactory, ServesItsProgIdsOnly) {
  std::unique_ptr<platform::ComObject> a(GalvoraCreateObject("GalvoraSupport.GalvoraSupport.1"));
  ASSERT_TRUE(a);
  EXPECT_NE(a->QueryInterface("IGalvoraSupport"), nullptr);
  EXPECT_EQ(a->QueryInterface("IGalvoraCtrl"), nullptr);
  EXPECT_EQ(GalvoraCreateObject("GalvoraControl.GalvoraCtrl"), nullptr);
  EXPECT_EQ(GalvoraCreateObject(nullptr), nullptr);
}

TEST_F(Support, CTimeToOleDateFollowsTheLocalZone) {
  double d = -1;
  {
    ScopedTimeZone tz("UTC0");
    ASSERT_EQ(s->ConvertVCDateToVBDate(0, &d), S_OK);
    EXPECT_DOUBLE_EQ(d, 25569.0);
    ASSERT_EQ(s->ConvertVCDateToVBDate(86400 + 43200, &d), S_OK);
    EXPECT_DOUBLE_EQ(d, 25570.5);
  }
  {
    ScopedTimeZone tz("XXX-1");  // one hour east of UTC
    ASSERT_EQ(s->ConvertVCDateToVBDate(0, &d), S_OK);
    EXPECT_NEAR(d, 25569.0 + 1.0 / 24, 1e-9);
  }
  {
    // Before 1970 the local calendar still gives the date.
    ScopedTimeZone tz("UTC0");
    ASSERT_EQ(s->ConvertVCDateToVBDate(-86400, &d), S_OK);
    EXPECT_DOUBLE_EQ(d, 25568.0);
  }
}

TEST_F(Support, OleDateToCTime) {
  ScopedTimeZone tz("UTC0");
  int32_t c = 12345;
  ASSERT_EQ(s->ConvertVBDateToVCDate(25569.0, &c), S_OK);
  EXPECT_EQ(c, 0);
  ASSERT_EQ(s->ConvertVBDateToVCDate(25569.5, &c), S_OK);
  EXPECT_EQ(c, 43200);
  // Half a second rounds to the nearest whole second.
  ASSERT_EQ(s->ConvertVBDateToVCDate(25569.0 + 1.6 / 86400, &c), S_OK);
  EXPECT_EQ(c, 2);
  // Past 2038 the low 32 bits are kept.
  ASSERT_EQ(s->ConvertVBDateToVCDate(25569.0 + 2147483648.0 / 86400, &c), S_OK);
  EXPECT_EQ(c, INT32_MIN);

  c = 777;
  EXPECT_EQ(s->ConvertVBDateToVCDate(1.5, &c), E_FAIL);         // 31 December 1899
  EXPECT_EQ(s->ConvertVBDateToVCDate(-700000.0, &c), E_FAIL);   // outside OLE dates
  EXPECT_EQ(s->ConvertVBDateToVCDate(std::nan(""), &c), E_FAIL);
  EXPECT_EQ(c, 777);
}

TEST_F(Support, DatesRoundTripExceptInTheRepeatedHour) {
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  int failures = 0;
  for (int64_t t = 0; t <= INT32_MAX && failures < 5; t += 999983) {
    double d = 0;
    int32_t back = 0;
    ASSERT_EQ(s->ConvertVCDateToVBDate(static_cast<int32_t>(t), &d), S_OK);
    ASSERT_EQ(s->ConvertVBDateToVCDate(d, &back), S_OK);
    if (back == t) continue;
    // Only a time in the hour that daylight saving repeats may come back
    // as its twin, one hour apart with the same local fields.
    std::time_t a = static_cast<std::time_t>(t), b = back;
    struct tm ta {}, tb {};
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    bool twin = std::llabs(int64_t(back) - t) == 3600 && ta.tm_hour == tb.tm_hour && ta.tm_min == tb.tm_min;
    if (!twin) {
      ++failures;
      ADD_FAILURE() << "C time " << t << " came back as " << back;
    }
  }
}

TEST_F(Support, SingleToTextAndBack) {
  std::u16string text;
  ASSERT_EQ(s->ConvertSingleToString(1.0f, &text), S_OK);
  EXPECT_EQ(text, (std::u16string{0x0000, 0x0000, 0x20AC, 0x003F}));
  float f = -1;
  // The text's first character is NUL, so nothing of it is read.
  ASSERT_EQ(s->ConvertStringToSingle(text, &f), S_OK);
  EXPECT_EQ(f, 0.0f);

  ASSERT_EQ(s->ConvertStringToSingle(u"A", &f), S_OK);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x00000041u);

  ASSERT_EQ(s->ConvertStringToSingle(u"\u3F80\u4120", &f), S_OK);
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x41203F80u);

  ASSERT_EQ(s->ConvertSingleToString(-2.5f, &text), S_OK);  // bytes 00 00 20 C0
  EXPECT_EQ(text, (std::u16string{0x0000, 0x0000, 0x0020, 0x00C0}));
}

TEST_F(Support, DoubleToTextAndBack) {
  std::u16string text;
  ASSERT_EQ(s->ConvertDoubleToString(1.0, &text), S_OK);  // 00 .. 00 F0 3F
  EXPECT_EQ(text, (std::u16string{0, 0, 0, 0, 0, 0, 0x00F0, 0x003F}));
  ASSERT_EQ(s->ConvertDoubleToString(0.0, &text), S_OK);
  EXPECT_EQ(text.size(), 8u);

  double d = -1;
  ASSERT_EQ(s->ConvertStringToDouble(u"ABCDEF", &d), S_OK);  // first four characters
  unsigned char b[8];
  std::memcpy(b, &d, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), std::string("A\0B\0C\0D\0", 8));
  ASSERT_EQ(s->ConvertStringToDouble(u"", &d), S_OK);
  EXPECT_EQ(d, 0.0);
  ASSERT_EQ(s->ConvertStringToDouble(std::u16string(u"\u0000\u3FF0"), &d), S_OK);
  EXPECT_EQ(d, 0.0);
}

TEST_F(Support, MissingOutputIsRefused) {
  EXPECT_EQ(s->ConvertVBDateToVCDate(25569.0, nullptr), E_INVALIDARG);
  EXPECT_EQ(s->ConvertVCDateToVBDate(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(s->ConvertStringToSingle(u"", nullptr), E_INVALIDARG);
  EXPECT_EQ(s->ConvertSingleToString(0.0f, nullptr), E_INVALIDARG);
}

}  // namespace
