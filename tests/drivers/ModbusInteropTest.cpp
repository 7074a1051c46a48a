// The Kestrova driver against libmodbus acting as the controller on the
// other end of a pty: our frames, CRCs and reply checks must agree with an
// independent Modbus RTU implementation.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "DriverHarness.h"

namespace {

using drivertest::Block;
using drivertest::Driver;
using drivertest::Lab;

Driver& K() { return Driver::Load(KESTROVA_LIBRARY); }

// A libmodbus RTU slave serving the master side of a pty.
class ModbusSlave {
 public:
  // If openpty fails, the constructor returns early with ctx_ and map_ still null, Path() empty
  // and no thread started, a state the destructor can clean up.
  ModbusSlave(int address, int registers) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    // Raw mode keeps the terminal layer from echoing bytes, translating CR and NL or acting on
    // control characters, any of which would corrupt binary frames.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    // The context supplies RTU framing and CRCs only. modbus_connect is not called, so /dev/null
    // is not opened; the pty master set below carries the traffic.
    ctx_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    modbus_set_slave(ctx_, address);
    modbus_set_socket(ctx_, master_);
    // Waiting for a request ends after 100000 microseconds, so Serve looks at stop_ about ten
    // times a second and the destructor's join can finish.
    modbus_set_indication_timeout(ctx_, 0, 100000);
    map_ = modbus_mapping_new(0, 0, registers, 0);
    // Started last, because Serve uses ctx_ and map_ without checking them.
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread must be joined before the map and context are freed, since it may still be
  // answering a request from them.
  ~ModbusSlave() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (map_) modbus_mapping_free(map_);
    if (ctx_) {
      modbus_set_socket(ctx_, -1);
      modbus_free(ctx_);
    }
    ::close(master_);
    ::close(slave_);
  }
  const std::string& Path() const { return path_; }
  // The lock is shared with the reply in Serve, so a register never changes while a reply is being
  // built. It covers one register at a time, not the pair written by SetFloat.
  void Set(int reg, uint16_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    map_->tab_registers[reg] = v;
  }
  uint16_t Get(int reg) {
    std::lock_guard<std::mutex> lk(mu_);
    return map_->tab_registers[reg];
  }
  // The high word goes into the lower register: 25.0f is 0x41C80000, so reg gets 0x41C8 and reg +
  // 1 gets 0.
  void SetFloat(int reg, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Set(reg, static_cast<uint16_t>(u >> 16));
    Set(reg + 1, static_cast<uint16_t>(u));
  }
  float GetFloat(int reg) {
    uint32_t u = static_cast<uint32_t>(Get(reg)) << 16 | Get(reg + 1);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  int Answered() const { return answered_; }

 private:
  void Serve() {
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop_) {
      int rc = modbus_receive(ctx_, query);
      // modbus_receive gives -1 for a timeout or a bad frame and 0 for a request to another slave,
      // so answered_ counts only requests meant for this address.
      if (rc > 0) {
        std::lock_guard<std::mutex> lk(mu_);
        modbus_reply(ctx_, query, rc, map_);
        ++answered_;
      }
    }
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  modbus_t* ctx_ = nullptr;
  modbus_mapping_t* map_ = nullptr;
  std::mutex mu_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
};

class KestrovaInterop : public ::testing::Test {
 protected:
  void TearDown() override {
    char m[256];
    K().Terminate(0, m, 255);
  }
  void Init(Lab& lab) {
    char m[256] = {};
    ASSERT_EQ(K().Initialise(lab.SetFile("%TStabPeriod = 0\n").c_str(), m, 255), -1) << m;
  }
  char message[256] = {};
};

TEST_F(KestrovaInterop, SingleLoopControllerSetReadAndTurnedOff) {
  ModbusSlave slave(1, 0x9000);
  slave.Set(122, 0x2641);
  slave.SetFloat(32770, 25.0f);
  slave.SetFloat(32828, 80.0f);  // upper bound of the manual output
  slave.SetFloat(32838, 2.5f);   // held-back value
  Lab lab(slave.Path());
  Init(lab);
  auto cb = Block();
  K().SetPointTemperature(&cb, message, 298.15f);
  ASSERT_EQ(cb.InstrumentError, 0) << message;
  // 298.15 K less 273.15 is 25.0, read here straight from the slave's map, so libmodbus must have
  // accepted the write frame.
  EXPECT_FLOAT_EQ(slave.GetFloat(32772), 25.0f);
  float c = 0, s = 0;
  EXPECT_TRUE(drivertest::PollUntilStable([&] { return K().TemperatureIs(&cb, message, &c, &s); }));
  EXPECT_EQ(cb.InstrumentError, 0) << message;
  EXPECT_NEAR(c, 298.15f, 1e-3);
  EXPECT_NEAR(s, 298.15f, 1e-3);
  char m[256] = {};
  EXPECT_EQ(K().Terminate(-1, m, 255), -1) << m;
  // The map starts zeroed, so the 1 can only come from a write by the driver.
  EXPECT_EQ(slave.Get(273), 1);
  EXPECT_FLOAT_EQ(slave.GetFloat(32774), 0.0f);
}

TEST_F(KestrovaInterop, ExceptionRepliesOfARealStackAreFailedReads) {
  // A two-loop controller whose register table ends before the control
  // temperature: libmodbus answers that read with an exception.
  ModbusSlave slave(1, 0x8100);
  // The table's last register is 0x80FF, or 33023, so the sample at 32770 can be read while a
  // register beyond that end draws an exception.
  slave.Set(122, 0x2700);
  slave.SetFloat(32770, 21.0f);
  Lab lab(slave.Path());
  Init(lab);
  auto cb = Block();
  float c = 0, s = 0;
  EXPECT_EQ(K().TemperatureIs(&cb, message, &c, &s), 0);
  EXPECT_EQ(cb.InstrumentError, -1);
  EXPECT_STREQ(message, "Error -3 Reading data");
  EXPECT_NEAR(s, 294.15f, 1e-3);  // the sample register is there
}

TEST_F(KestrovaInterop, AnotherSlavesControllerStaysSilent) {
  ModbusSlave slave(5, 0x9000);
  slave.Set(122, 0x2601);
  Lab lab(slave.Path());
  Init(lab);
  auto cb = Block(1, 6);
  float c = 0, s = 0;
  EXPECT_EQ(K().TemperatureIs(&cb, message, &c, &s), 0);
  EXPECT_STREQ(message, "Temperature Controller missing or wrong type");
  EXPECT_EQ(slave.Answered(), 0);
  // The same controller answers once its own address is used, so the silence before came from the
  // address alone.
  auto right = Block(1, 5);
  K().TemperatureIs(&right, message, &c, &s);
  EXPECT_EQ(right.InstrumentError, 0) << message;
}

}  // namespace
