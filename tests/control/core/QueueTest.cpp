// The command queue of a unit instrument driven through a recording
// transport: service order by queue time plus bias, replies and sections,
// reply time-outs and purging on the engine's injected 64-bit clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../FakeTransport.h"
#include "control/experiments/CExperiment.h"
#include "control/threads/CExperimentThread.h"
#include "control/instruments/CInstrument7350.h"
#include "control/threads/CInstrumentThread.h"
#include "control/threads/CThreadBase.h"
#include "control/interface/EngineContext.h"
#include "support/FakeClock.h"
#include "support/NullExperiment.h"

using namespace gctl;
using testsupport::FakeClock;
using testsupport::FakePeer;

namespace {

bool WaitFor(const std::function<bool()>& pred, int ms = 3000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs everything posted to the thread so far and returns once it has run:
// a check that nothing happened then looks after the thread has looked.
bool Settle(CThreadBase& thread) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (!thread.PostTask([done] { *done = true; })) return false;
  return WaitFor([&] { return done->load(); });
}

// A unit whose supervision a test can run at a moment of its choosing.
struct SupervisedUnit : CInstrument7350 {
  using CInstrument7350::CInstrument7350;
  // The worker thread stops before any part of the unit goes away, as
  // every instrument's destructor does first: its tick calls the unit.
  ~SupervisedUnit() override { StopThread(); }
  // One supervision pass with the clock as it now stands.
  bool Supervise() {
    auto thread = WorkerThread();
    return thread && thread->PostThreadMessage(MSG_TICK) && Settle(*thread);
  }
};

// A reply target that records what every command-done message showed.
class Recorder : public CThreadBase {
 public:
  CInstrument* inst = nullptr;
  std::mutex m;
  std::vector<std::pair<int32_t, size_t>> seen;  // status, new responses
  ~Recorder() override {
    PostQuit();
    Join();
  }

 protected:
  void OnMessage(uint32_t msg, uint32_t, int64_t l) override {
    if (msg != MSG_COMMAND_DONE || !inst) return;
    CCommand copy;
    if (FAILED(inst->GetCommand(static_cast<int32_t>(l), &copy))) return;
    std::lock_guard<std::mutex> g(m);
    seen.emplace_back(copy.Status(), copy.Responses().size() - copy.ResponsesHandedOut());
  }
};

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->clock = BorrowedClock(clock);
    context->timings.tickMs = 5;
    context->gpib = fake.Gpib();
    unit = std::make_unique<SupervisedUnit>(context, 0, 5, 0);
    unit->Start();
    ASSERT_EQ(unit->Status(), INSTRUMENT_STATUS_READY);
    unit->SetID(1);
    std::lock_guard<std::mutex> g(fake.m);
    fake.autoReply = false;
    fake.sections.clear();
  }
  void TearDown() override { unit.reset(); }
  int32_t Queue(const std::string& text, int64_t bias, ReplyTarget target = ReplyTarget::Own()) {
    int32_t id = 0;
    EXPECT_EQ(unit->SendCommand(text, &id, bias, target, 255), S_OK);
    return id;
  }
  COMMAND_STATUS_CODE StatusOf(int32_t id) {
    CCommand c;
    return SUCCEEDED(unit->GetCommand(id, &c)) ? c.Status() : COMMAND_STATUS_NONE;
  }
  size_t SectionCount() { return fake.Sections().size(); }
  void Reply(const std::string& r = "00:") { unit->ReceivedData(r); }

  FakeClock clock;
  FakePeer fake;
  // The unit's engine context: the test's own, so a test may lengthen a
  // wait between the requests it makes on its own thread.
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  std::unique_ptr<SupervisedUnit> unit;
};

TEST_F(QueueTest, UnsentCommandsAreServedByQueueTimePlusBias) {
  Queue("CH1;AA;", 0);
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 1; }));
  Queue("CH1;B0;", 0);
  clock.Advance(30);
  Queue("CH1;C9;", 900);
  clock.Advance(30);
  Queue("CH1;DH;", -1500);
  Queue("CH1;E0;", 0);
  clock.Advance(1000);
  Queue("CH1;FH;", -1500);  // a host command 1000 ms after an unsent bias-0 command goes first
  for (int i = 0; i < 5; ++i) {
    size_t n = SectionCount();
    Reply();
    ASSERT_TRUE(WaitFor([&] { return SectionCount() == n + 1; })) << i;
  }
  auto s = fake.Sections();
  std::vector<std::string> order(s.begin() + 1, s.end());
  EXPECT_EQ(order, (std::vector<std::string>{"  CH1;DH;", "  CH1;FH;", "  CH1;B0;", "  CH1;E0;", "  CH1;C9;"}));
}

TEST_F(QueueTest, DumpCompletesAtOnceWithoutReachingTheUnit) {
  // Sent as the host sends it: a reply to the unit's own thread would be
  // taken off the list by that thread, perhaps before it is looked at here.
  int32_t id = Queue("<*>Dump", 0, ReplyTarget::Host());
  CCommand c;
  ASSERT_EQ(unit->GetCommand(id, &c), S_OK);
  EXPECT_EQ(c.Status(), COMMAND_STATUS_COMPLETE);
  ASSERT_EQ(c.Responses().size(), 1u);
  EXPECT_EQ(c.Responses()[0], "00:");
  ASSERT_TRUE(unit->Supervise());
  EXPECT_EQ(SectionCount(), 0u);
}

TEST_F(QueueTest, LongCommandGoesOutInSectionsAndCompletesOnTheLastReply) {
  auto rec = std::make_shared<Recorder>();
  rec->inst = unit.get();
  ASSERT_TRUE(rec->Start());
  std::string text;
  for (int i = 0; i < 100; ++i) text += "SS" + std::string(17, char('A' + i % 26)) + ";";  // 20 bytes each
  ASSERT_EQ(text.size(), 2000u);
  int32_t id = Queue(text, 0, ReplyTarget::To(rec));
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 3; }));
  auto s = fake.Sections();
  for (const auto& sec : s) {
    EXPECT_LE(sec.size(), 900u);
    EXPECT_EQ(sec.substr(0, 2), "  ");
    EXPECT_EQ(sec.back(), ';');
    EXPECT_NE(sec[sec.size() - 2], ';');
  }
  EXPECT_EQ(s[0].size() + s[1].size() + s[2].size() - 6, text.size());
  auto seen = [&](size_t n) {
    return WaitFor([&] {
      std::lock_guard<std::mutex> g(rec->m);
      return rec->seen.size() == n;
    });
  };
  // Each copy the target reads shows only the reply that arrived since the last.
  const std::pair<int32_t, size_t> expect[] = {
      {COMMAND_STATUS_PARTIAL_RESPONSE, 1}, {COMMAND_STATUS_PARTIAL_RESPONSE, 1}, {COMMAND_STATUS_COMPLETE, 1}};
  for (size_t i = 0; i < 3; ++i) {
    Reply();
    ASSERT_TRUE(seen(i + 1));
    std::lock_guard<std::mutex> g(rec->m);
    EXPECT_EQ(rec->seen[i], expect[i]) << i;
  }
  EXPECT_EQ(StatusOf(id), COMMAND_STATUS_COMPLETE);
}

// Taking a command: while replies are still due it is copied and stays
// listed, each take showing the replies that are new to it; once ended it
// is handed over whole and leaves the list in the same step.
TEST_F(QueueTest, TakingACommandCopiesItUntilItEndsThenRemovesIt) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "SS" + std::string(17, char('A' + i % 26)) + ";";
  int32_t id = Queue(text, 0, ReplyTarget::Host());
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 3; }));
  Reply("00:first");
  CCommand c;
  ASSERT_EQ(unit->TakeCommand(id, &c), S_OK);
  EXPECT_EQ(c.Status(), COMMAND_STATUS_PARTIAL_RESPONSE);
  EXPECT_EQ(c.ResponsesHandedOut(), 0);
  EXPECT_EQ(c.Responses(), (std::vector<std::string>{"00:first"}));
  EXPECT_EQ(StatusOf(id), COMMAND_STATUS_PARTIAL_RESPONSE) << "still listed";
  Reply("00:second");
  Reply("00:third");
  ASSERT_EQ(unit->TakeCommand(id, &c), S_OK);
  EXPECT_EQ(c.Status(), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(c.ResponsesHandedOut(), 1) << "the first reply was handed out before";
  EXPECT_EQ(c.Responses(), (std::vector<std::string>{"00:first", "00:second", "00:third"}));
  EXPECT_EQ(c.Text(), text);
  EXPECT_EQ(c.CommandID(), id);
  EXPECT_EQ(unit->GetCommand(id, &c), E_FAIL) << "gone from the list";
  EXPECT_EQ(unit->TakeCommand(id, &c), E_FAIL);
  EXPECT_EQ(unit->CommandCount(), 0u);
}

TEST_F(QueueTest, UnansweredCommandFailsAfterItsTimeoutAndTheNextGoesOut) {
  int32_t a = Queue("CH1;AA;", 0);
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 1; }));
  int32_t b = Queue("CH1;BB;", 0);
  clock.Advance(3000);
  ASSERT_TRUE(unit->Supervise());
  ASSERT_TRUE(unit->Supervise());
  EXPECT_EQ(StatusOf(a), COMMAND_STATUS_SENT);
  EXPECT_EQ(SectionCount(), 1u);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 2; }));
  EXPECT_EQ(fake.Sections()[1], "  CH1;BB;");
  Reply();
  ASSERT_TRUE(WaitFor([&] { return StatusOf(b) == COMMAND_STATUS_NONE; }));  // completed and removed by its thread
}

TEST_F(QueueTest, FinishedCommandsArePurgedThirtySecondsAfterTheyFinished) {
  int32_t a = Queue("CH1;AA;", 0, ReplyTarget::Host());  // nobody removes a host command here
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 1; }));
  Reply();
  ASSERT_EQ(StatusOf(a), COMMAND_STATUS_COMPLETE);
  clock.Advance(30000);
  ASSERT_TRUE(unit->Supervise());
  EXPECT_EQ(StatusOf(a), COMMAND_STATUS_COMPLETE);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return unit->CommandCount() == 0; }));
}

TEST_F(QueueTest, TimeNeverWrapsPastThirtyTwoBits) {
  clock.Advance((int64_t{1} << 32) - 1000 - clock.NowMs());
  int32_t a = Queue("CH1;AA;", 0);
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 1; }));
  Queue("CH1;LATE;", 900);  // due after the 32-bit boundary
  clock.Advance(2000);      // now past 2^32 ms
  Queue("CH1;NOW;", 0);
  ASSERT_TRUE(unit->Supervise());
  EXPECT_EQ(StatusOf(a), COMMAND_STATUS_SENT);  // 2000 ms is not a time-out
  Reply();
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 2; }));
  Reply();
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 3; }));
  auto s = fake.Sections();
  EXPECT_EQ(s[1], "  CH1;LATE;");  // queued first, its biased time already past
  EXPECT_EQ(s[2], "  CH1;NOW;");
}

TEST_F(QueueTest, InformationRepliesFillTheRecord) {
  {
    std::lock_guard<std::mutex> g(fake.m);
    fake.autoReply = true;
  }
  std::vector<std::string> info(8);
  uint32_t count = 8;
  ASSERT_EQ(unit->GetInstrumentInfo(info, count, INSTRUMENT_INFO_ALL), S_OK);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(info[0], "Fake unit");
  EXPECT_EQ(info[1], "Fake firmware");
  EXPECT_EQ(info[4], "7");
  EXPECT_EQ(info[5], "1");
  count = 8;
  ASSERT_EQ(unit->GetInstrumentInfo(info, count, INSTRUMENT_INFO_VERSION), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(info[0], "Fake firmware");
}

TEST_F(QueueTest, LateReplyToAnAbandonedRequestDoesNotAnswerTheNextOne) {
  context->timings.infoWaitMs = 30;
  std::vector<std::string> info(8);
  uint32_t count = 8;
  EXPECT_EQ(unit->GetInstrumentInfo(info, count, INSTRUMENT_INFO_IDENTITY), E_FAIL);  // the unit is slow
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 1; }));
  context->timings.infoWaitMs = 2000;
  std::atomic<bool> returned{false};
  HRESULT hr = S_FALSE;
  std::thread host([&] {
    hr = unit->SetAddress(-1, -1, -1, 0);
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return unit->CommandCount() == 2; }));
  Reply("00:Fake unit");  // the identity reply, too late for its request
  ASSERT_TRUE(WaitFor([&] { return SectionCount() == 2 && unit->CommandCount() == 1; }));  // handled and removed
  EXPECT_EQ(fake.Sections()[1], "  CH0;NP7350;");
  ASSERT_TRUE(unit->Supervise());
  EXPECT_FALSE(returned.load()) << "the address change was confirmed before the unit answered it";
  Reply();
  host.join();
  EXPECT_EQ(hr, S_OK);
}

TEST_F(QueueTest, CalibrationDefaultsAndTablePlaces) {
  struct ValueCase {
    int32_t kind, index, item;
    bool pair;
    HRESULT hr;
    float expect;
  };
  const ValueCase values[] = {
      {CAL_TABLE_UNIT, 0, 0, false, S_OK, 0.0f},          {CAL_TABLE_UNIT, 0, 6, false, S_OK, -555.6f},
      {CAL_TABLE_UNIT, 0, 15, false, S_OK, -2.99f},       {CAL_TABLE_UNIT, 1, 0, false, E_INVALIDARG, 0},
      {CAL_TABLE_UNIT, 0, 16, false, E_INVALIDARG, 0},    {CAL_TABLE_MAIN, 0, 1, false, S_OK, 0.0f},
      {CAL_TABLE_MAIN, 3, 2, false, S_OK, 14.33f},        {CAL_TABLE_MAIN, 7, 35, false, S_OK, 0.00007475f},
      {CAL_TABLE_MAIN, 0, 43, false, S_OK, 0.0f},         {CAL_TABLE_MAIN, 0, 44, false, S_OK, 1.0f},
      {CAL_TABLE_MAIN, 0, 58, false, S_OK, 0.0000973f},   {CAL_TABLE_MAIN, 0, 69, false, S_OK, 1111.0f},
      {CAL_TABLE_MAIN, 0, 70, false, E_INVALIDARG, 0},    {CAL_TABLE_MAIN, 8, 0, false, E_INVALIDARG, 0},
      {CAL_TABLE_MAIN, 0, 0, true, S_OK, 0.204f},         {CAL_TABLE_MAIN, 5, 13, true, S_OK, 0.0009f},
      {CAL_TABLE_MAIN, 0, 14, true, E_INVALIDARG, 0},     {CAL_TABLE_AUXT, 7, 0, false, S_OK, 50.0f},
      {CAL_TABLE_AUXT, 0, 1, false, E_INVALIDARG, 0},     {CAL_TABLE_AUXV, 15, 14, false, S_OK, 1.0f},
      {CAL_TABLE_AUXV, 0, 10, false, S_OK, 0.1433f},      {CAL_TABLE_AUXV, 0, 0, true, S_OK, 0.204f},
      {CAL_TABLE_AUXV, 16, 0, false, E_INVALIDARG, 0},    {CAL_TABLE_UNIT, 0, 0, true, E_INVALIDARG, 0},
      {CAL_TABLE_AUXT, 0, 0, true, E_INVALIDARG, 0},
  };
  for (const auto& c : values) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.index << "/" << c.item << (c.pair ? " pair" : ""));
    if (c.pair) {
      double first = -7, second = -7;
      ASSERT_EQ(unit->GetCalValue(c.kind, c.index, c.item, &first, &second), c.hr);
      if (c.hr == S_OK) {
        EXPECT_EQ(first, static_cast<double>(c.expect));
        EXPECT_EQ(second, 0.0);
      } else {
        EXPECT_EQ(first, -7);  // left untouched
      }
    } else {
      float v = -7;
      ASSERT_EQ(unit->GetCalValue(c.kind, c.index, c.item, &v), c.hr);
      EXPECT_EQ(v, c.hr == S_OK ? c.expect : -7.0f);
    }
  }

  // Table numbers and their lengths; a refused table leaves the stored one.
  const struct {
    int32_t number;
    size_t length;
    HRESULT hr;
  } tables[] = {{0, 84, S_OK},   {0, 83, E_INVALIDARG},  {1, 392, S_OK},  {8, 392, S_OK},         {9, 68, S_OK},
                {16, 68, S_OK},  {16, 140, E_INVALIDARG}, {17, 140, S_OK}, {32, 140, S_OK},         {33, 140, E_INVALIDARG},
                {-1, 84, E_INVALIDARG}};
  for (const auto& t : tables) {
    SCOPED_TRACE(testing::Message() << "table " << t.number << " length " << t.length);
    EXPECT_EQ(unit->StoreCalTable(t.number, std::string(t.length, '\0')), t.hr);
  }
  float v = -7;
  ASSERT_EQ(unit->GetCalValue(CAL_TABLE_UNIT, 0, 1, &v), S_OK);
  EXPECT_EQ(v, 0.0f);  // the 84 zero bytes were stored, the 83 were not
  ASSERT_EQ(unit->GetCalValue(CAL_TABLE_AUXT, 7, 0, &v), S_OK);
  EXPECT_EQ(v, 0.0f);
  ASSERT_EQ(unit->GetCalValue(CAL_TABLE_AUXT, 6, 0, &v), S_OK);
  EXPECT_EQ(v, 50.0f);  // table 15 was never stored
}

TEST(WorkerThread, TasksAndMessagesRunInOrderOnTheThread) {
  struct Worker : CThreadBase {
    std::vector<std::string> seen;
    ~Worker() override {
      PostQuit();
      Join();
    }
    void OnMessage(uint32_t msg, uint32_t, int64_t) override { seen.push_back("msg" + std::to_string(msg)); }
  };
  auto w = std::make_shared<Worker>();
  EXPECT_FALSE(w->PostTask([] {}));  // not started yet
  ASSERT_TRUE(w->Start());
  std::thread::id ran;
  ASSERT_TRUE(w->PostThreadMessage(MSG_SEND_COMMAND));
  ASSERT_TRUE(w->PostTask([&] {
    ran = std::this_thread::get_id();
    w->seen.push_back("task");
    throw std::runtime_error("a failing task does not end the thread");
  }));
  ASSERT_TRUE(w->PostThreadMessage(MSG_COMMAND_DONE));
  ASSERT_TRUE(w->PostQuit());
  ASSERT_TRUE(w->WaitForEnd(2000));
  EXPECT_NE(ran, std::this_thread::get_id());
  EXPECT_EQ(w->seen, (std::vector<std::string>{"msg1124", "task", "msg32868"}));
  EXPECT_FALSE(w->PostThreadMessage(MSG_SEND_COMMAND));
}

TEST(WorkerThread, ExperimentThreadServesItsExperimentOnlyWhileEnabled) {
  struct Exp : testsupport::NullExperiment {
    std::atomic<int> data{0}, ticks{0};
    HRESULT NewData(int32_t, int32_t) override { return ++data, S_OK; }
    HRESULT CheckExperiment() override { return ++ticks, S_OK; }
  } exp;
  EngineTimings t;
  t.tickMs = 5;
  auto th = std::make_shared<CExperimentThread>();
  th->UseTimings(t);
  ASSERT_EQ(th->SetOwner(&exp), S_OK);
  ASSERT_TRUE(th->Start());
  th->PostThreadMessage(MSG_COMMAND_DONE, 1, 2);  // disabled: ignored
  ASSERT_TRUE(Settle(*th));
  EXPECT_EQ(exp.data, 0);
  EXPECT_EQ(exp.ticks, 0);
  th->Enabled(true);
  EXPECT_EQ(CThreadBase::EnabledThreadCount(), 1u);
  th->PostThreadMessage(MSG_COMMAND_DONE, 1, 2);
  ASSERT_TRUE(WaitFor([&] { return exp.data == 1 && exp.ticks >= 2; }));
  th->Enabled(false);
  EXPECT_EQ(CThreadBase::EnabledThreadCount(), 0u);
  th.reset();
}

// A thread that sleeps with an empty queue is woken by every post: one
// message at a time, each waited for before the next (a lost wake-up
// leaves one waiting for good), then bursts from two threads at once.
TEST(WorkerThread, EveryPostReachesASleepingThread) {
  struct Counter : CThreadBase {
    std::mutex m;
    std::condition_variable cv;
    uint64_t handled = 0;
    ~Counter() override {
      PostQuit();
      Join();
    }
    void OnMessage(uint32_t, uint32_t, int64_t) override {
      std::lock_guard<std::mutex> g(m);
      ++handled;
      cv.notify_all();
    }
    bool WaitHandled(uint64_t n) {
      std::unique_lock<std::mutex> l(m);
      return cv.wait_for(l, std::chrono::seconds(5), [&] { return handled >= n; });
    }
  };
  auto w = std::make_shared<Counter>();
  ASSERT_TRUE(w->Start());
  for (uint64_t i = 1; i <= 2000; ++i) {
    ASSERT_TRUE(w->PostThreadMessage(MSG_COMMAND_DONE));
    ASSERT_TRUE(w->WaitHandled(i)) << "message " << i << " never handled";
    if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let it fall asleep
  }
  auto burst = [&] {
    for (int i = 0; i < 5000; ++i) w->PostThreadMessage(MSG_COMMAND_DONE);
  };
  std::thread a(burst), b(burst);
  a.join();
  b.join();
  EXPECT_TRUE(w->WaitHandled(12000));
}

// A command-done message handled on the calling thread goes through the
// experiment thread's own checks and never waits while a handler runs (the
// caller posts it then); disabling the thread then waiting for its
// handlers returns only once a handler already running has ended, so an
// experiment never goes away under a reply being read.
TEST(WorkerThread, CommandDoneHandledOnTheCallingThreadUnderTheThreadsChecks) {
  struct Exp : testsupport::NullExperiment {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread::id> ranOn;
    bool release = true;
    HRESULT NewData(int32_t, int32_t) override {
      std::unique_lock<std::mutex> l(m);
      ranOn.push_back(std::this_thread::get_id());
      cv.notify_all();
      cv.wait(l, [&] { return release; });
      return S_OK;
    }
  } exp;
  auto th = std::make_shared<CExperimentThread>();
  ASSERT_EQ(th->SetOwner(&exp), S_OK);
  ASSERT_TRUE(th->Start());
  EXPECT_TRUE(th->HandleCommandDoneHere(1, 2));  // disabled: taken and ignored
  EXPECT_TRUE(exp.ranOn.empty());
  th->Enabled(true);
  EXPECT_TRUE(th->HandleCommandDoneHere(1, 2));
  ASSERT_EQ(exp.ranOn.size(), 1u);
  EXPECT_EQ(exp.ranOn[0], std::this_thread::get_id());

  exp.release = false;
  std::thread reader([&] { th->HandleCommandDoneHere(1, 3); });
  {
    std::unique_lock<std::mutex> l(exp.m);
    ASSERT_TRUE(exp.cv.wait_for(l, std::chrono::seconds(5), [&] { return exp.ranOn.size() == 2; }));
  }
  EXPECT_FALSE(th->HandleCommandDoneHere(1, 5)) << "busy: the caller posts instead of waiting";
  EXPECT_EQ(exp.ranOn.size(), 2u);
  std::atomic<bool> waited{false};
  std::thread owner([&] {
    th->Enabled(false);
    th->WaitForHandlers();
    waited = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(waited.load()) << "the wait returned while a handler still ran";
  {
    std::lock_guard<std::mutex> g(exp.m);
    exp.release = true;
  }
  exp.cv.notify_all();
  reader.join();
  owner.join();
  EXPECT_TRUE(waited.load());
  th->HandleCommandDoneHere(1, 4);  // disabled again: ignored
  EXPECT_EQ(exp.ranOn.size(), 2u);
  th.reset();
}

TEST(CommandIds, UniqueAndNeverZero) {
  std::set<int32_t> ids;
  for (int i = 0; i < 1000; ++i) {
    int32_t id = CCommand::NextCommandID();
    EXPECT_NE(id, 0);
    EXPECT_TRUE(ids.insert(id).second);
  }
}

}  // namespace
