// The control's dispatch interface without a peer: error texts and result
// codes, late-bound defaults, the command status list, the control window's
// events and the readings collection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "FakeInstrument.h"
#include "control/interface/CControlWindow.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/COutputDebug.h"
#include "control/threads/CMutexLock.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "platform/cp1252.h"
#include "support/NullExperiment.h"

using namespace gctl;
using testsupport::FakeInstrument;

namespace {

// Keeps the control's events in arrival order so a test can compare counts and contents. The
// vectors have no lock, so events must arrive on the thread that reads them; the tests ensure this
// by running the host loop themselves.
struct RecordingSink : IGalvoraCtrlEvents {
  struct Status {
    int16_t inst, chan, exp;
    int32_t code;
  };
  std::vector<Status> statuses;
  std::vector<Variant> readings;
  std::vector<float> pauses;
  // One entry per event, in the order schedule repeat, step number, step repeat; the instrument
  // and channel numbers are dropped.
  std::vector<std::array<int32_t, 3>> steps;
  void StatusChange(int16_t i, int16_t c, int16_t e, int32_t code) override { statuses.push_back({i, c, e, code}); }
  void NewReadings(const Variant& r) override { readings.push_back(r); }
  void ChannelPause(int16_t, int16_t, float t) override { pauses.push_back(t); }
  void StepNumberChange(int16_t, int16_t, int32_t sr, int16_t s, int32_t st) override { steps.push_back({sr, s, st}); }
};

// Fake experiment: tells the control whether it holds an instrument.
struct FakeExperiment : testsupport::NullExperiment {
  // The default of -1 matches no instrument, since valid ids run from 0 to 254, so a fake
  // experiment holds nothing unless a test says so.
  int32_t usesInstrument = -1;
  // 0 stands for a successfully built experiment and a negative value for a failed one. Start()
  // moves it to 1, which makes the control refuse a second start.
  int32_t status = 0;
  int32_t Status() const override { return status; }
  HRESULT Start() override {
    status = 1;  // started, as the engine's experiment is
    return S_OK;
  }
  bool UsesInstrument(int32_t id) const override { return id == usesInstrument; }
};

// Runs a real control on a host loop that the test pumps by hand, with fake instruments and
// experiments supplied through the engine context. The members' order matters: the loop is
// declared before the control and outlives it, while the factories use members declared after the
// control, so they may run only once the whole fixture is built.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
  }
  // Runs while the loop, the control and the sink all still exist. The sink is declared after the
  // control and is destroyed before it, so the control has to be finished with its events by the
  // end of this step.
  void TearDown() override { ctrl.AbortDataTransfer(); }
  // The engine's context with fake generic instruments and experiments.
  EngineContext Context() {
    EngineContext c = DefaultEngineContext();
    // Only the generic type is replaced. The other types keep their default factories, so the rows
    // that create type 2 or 3 go through the engine's own creation path.
    c.instrumentTypes[INSTRUMENT_TYPE_GENERIC] = [this](std::shared_ptr<const EngineContext> context, int32_t b,
                                                        int32_t a, int32_t p) -> std::shared_ptr<CInstrument> {
      auto f = std::make_shared<FakeInstrument>(std::move(context), b, a, p, channels);
      // A plain pointer for the test's use, which does not keep the instrument alive. It may be
      // used only while the control still has the instrument registered.
      created.push_back(f.get());
      ctorArgs = {b, a, p};
      return f;
    };
    c.experiments = [this](int32_t, const std::string&, const std::string&, int32_t flags,
                           CGalvoraCtrl&) -> std::unique_ptr<CExperiment> {
      auto e = std::make_unique<FakeExperiment>();
      e->usesInstrument = expUses;
      // Either the DAT or the RES flag gives a good experiment. Any other combination, such as the
      // FRA flag alone, gives status -2, which the control must turn into a failed creation.
      e->status = (flags & (EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_RES_FILE)) ? 0 : -2;
      return e;
    };
    return c;
  }
  // The channel count is stored before the call because the factory reads it while
  // CreateInstrument runs. The check is an EXPECT because a gtest ASSERT cannot be used in a
  // function that returns a value.
  FakeInstrument* Make(int16_t id, int chans = 0) {
    channels = chans;
    EXPECT_EQ(ctrl.CreateInstrument(id, 4, 0x0100007F, INSTRUMENT_TYPE_GENERIC), S_OK);
    return created.back();
  }

  SimpleHostLoop loop;
  CGalvoraCtrl ctrl{Context()};
  RecordingSink sink;
  std::vector<FakeInstrument*> created;
  std::vector<int32_t> ctorArgs;
  int channels = 0;
  int32_t expUses = -1;
};

struct DispatchCase {
  int32_t dispid;
  std::vector<Variant> args;
  bool put;
  HRESULT hr;
  const char* text;
};

// Each late-bound call answers its case's result code and text.
template <size_t N>
void ExpectEachOn(CGalvoraCtrl& ctrl, const DispatchCase (&cases)[N]) {
  for (const auto& c : cases) {
    // Invoke takes the arguments by non-const reference and can write results into them, as the
    // command response call does, so the constant table is copied for each call.
    std::vector<Variant> args = c.args;
    Variant result;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ctrl.Invoke(c.dispid, args, &result, c.put), c.hr);
    // Read straight after its own call, so a text left over from the row before shows up as a
    // mismatch.
    EXPECT_EQ(ctrl.GetErrorDescription(), c.text);
  }
}

TEST_F(DispatchTest, FailuresCarryTheirResultCodeAndText) {
  auto S = [](const char* s) { return Variant::Str(s); };
  auto I = [](int v) { return Variant::I4(v); };
  // The control holds no instrument and no experiment here, so the rows also fix the order of the
  // checks. Control code 4 and step number 250 are refused by value before the missing experiment
  // is noticed, while code 0 and step 5 pass that check and fail on the experiment. Id 255 is out
  // of range, whereas id 4 is in range but unknown.
  const DispatchCase cases[] = {
      {2, {I(255), I(4), I(0), I(2)}, false, E_INVALIDARG, "Invalid Instrument ID (255). Valid range is (0-254)"},
      {2, {I(-1), I(4), I(0), I(2)}, false, E_INVALIDARG, "Invalid Instrument ID (-1). Valid range is (0-254)"},
      {2, {I(1), I(4), I(0), I(9)}, false, E_INVALIDARG, "Invalid Instrument type (9)"},
      {2, {I(1), I(7), I(0), I(2)}, false, E_FAIL, "Failed to create Instrument"},
      {2, {I(1), I(4), I(0), I(3)}, false, E_FAIL, "Failed to create Instrument"},
      {3, {I(300)}, false, E_INVALIDARG, "Invalid Instrument ID (300). Valid range is (0-254)"},
      {3, {I(3)}, false, E_INVALIDARG, "Instrument does not exist. ID (3)"},
      {4, {I(255), S("f"), S("id")}, false, E_INVALIDARG, "Invalid Experiment ID (255). Valid range is (0-254)"},
      {4, {I(1), S(""), S("id")}, false, E_INVALIDARG, "No Filename"},
      {4, {I(1), S("f"), S("")}, false, E_INVALIDARG, "No File Identifier"},
      {4, {I(1), S("f"), S("id"), I(0)}, false, E_INVALIDARG, "No Flags set"},
      {5, {I(2)}, false, E_INVALIDARG, "Experiment does not exist. ID (2)"},
      {6, {I(2), I(1), I(0)}, false, E_INVALIDARG, "Experiment does not exist. ID (2)"},
      {7, {I(2)}, false, E_INVALIDARG, "Experiment does not exist. ID (2)"},
      {8, {I(4), I(0), I(5), Variant::R8(1.5)}, false, E_INVALIDARG, "Instrument does not exist. ID (4)"},
      {9, {I(4), S("CH1;ST?;")}, false, E_INVALIDARG, "Instrument does not exist. ID (4)"},
      {10, {I(0)}, false, E_INVALIDARG, "Invalid Argument"},
      {10, {I(77)}, false, E_INVALIDARG, "Command does not exist. ID (77)"},
      {11, {I(0)}, true, E_INVALIDARG, "Bad value for Reading Interval (0)"},
      {11, {I(-5)}, true, E_INVALIDARG, "Bad value for Reading Interval (-5)"},
      {13, {I(1), I(1), I(0), I(4)}, false, E_INVALIDARG, "Invalid Control code (4)"},
      {13, {I(1), I(1), I(0), I(-1)}, false, E_INVALIDARG, "Invalid Control code (-1)"},
      {13, {I(1), I(1), I(0), I(0)}, false, E_INVALIDARG, "Experiment does not exist. ID (1)"},
      {14, {I(1), I(0), I(0), I(250), I(100), I(0), Variant(), Variant()}, false, E_INVALIDARG,
       "Invalid step number (250)"},
      {14, {I(1), I(0), I(0), I(5), I(100), I(0), Variant(), Variant()}, false, E_INVALIDARG,
       "Experiment does not exist. ID (1)"},
      {15, {I(4), I(0), S("x")}, false, E_INVALIDARG, "Instrument does not exist. ID (4)"},
      {16, {I(255)}, false, E_INVALIDARG, "Invalid Instrument ID (255). Valid range is (0-254)"},
      {16, {I(4)}, false, E_INVALIDARG, "Instrument does not exist. ID (4)"},
      {17, {I(4)}, false, E_INVALIDARG, "Instrument does not exist. ID (4)"},
  };
  ExpectEachOn(ctrl, cases);
  int32_t id = 5;
  // Instrument 1 does not exist either, yet the answer names the pointer: the output pointer is
  // checked before the instrument is looked up.
  EXPECT_EQ(ctrl.SendCommand(1, "x", nullptr), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Bad pointer for Command ID");
  EXPECT_EQ(ctrl.get_NewReadingInterval(nullptr), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Bad pointer for Reading Interval");
  EXPECT_EQ(ctrl.SendCommand(4, "x", &id), E_INVALIDARG);
}

// Bad calls of a control with an instrument (1) and a running experiment
// (3): each answers its own error, status and text, and none shows the
// text of the call before it. A board with no transport is no failure of
// the engine's memory.
TEST_F(DispatchTest, EveryBadCallAnswersItsOwnError) {
  FakeInstrument* inst = Make(1, 2);
  ASSERT_EQ(ctrl.CreateExperiment(3, "f", "id"), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(3, 1, 0), S_OK);
  // Puts the fake experiment in status 1, so the table's second start of experiment 3 is the one
  // that fails.
  ASSERT_EQ(ctrl.StartExperiment(3), S_OK);
  // The fake is told to refuse information, address and table calls, so those rows test how the
  // control words an instrument's refusal. Information types 9 and -1 expect E_INVALIDARG instead
  // of this E_FAIL, because the control rejects them by range.
  inst->infoResult = E_FAIL;
  inst->addressResult = E_INVALIDARG;
  inst->tableResult = E_INVALIDARG;
  auto S = [](const char* s) { return Variant::Str(s); };
  auto I = [](int v) { return Variant::I4(v); };
  // A flag the control does not know spoils the whole set: the DAT flag with 16 added gives 17 and
  // is refused, although the DAT flag alone is valid.
  const DispatchCase cases[] = {
      {2, {I(5), I(-1), I(0), I(2)}, false, E_FAIL, "Failed to create Instrument"},
      {2, {I(5), I(5), I(0), I(2)}, false, E_FAIL, "Failed to create Instrument"},
      {4, {I(4), S("f"), S("id"), I(8)}, false, E_INVALIDARG, "Invalid Flags (8)"},
      {4, {I(4), S("f"), S("id"), I(EXPERIMENT_FLAGS_DAT_FILE | 16)}, false, E_INVALIDARG, "Invalid Flags (17)"},
      {7, {I(3)}, false, E_FAIL, "The experiment did not start"},
      {8, {I(1), I(8), I(5), Variant::R8(2.5)}, false, E_INVALIDARG,
       "Could not set attribute 5 on channel 8 of Instrument 1 to 2.5"},
      {11, {I(-1)}, true, E_INVALIDARG, "Bad value for Reading Interval (-1)"},
      {15, {I(1), I(40), S("x")}, false, E_INVALIDARG, "Could not store Calibration Table 40 for Instrument 1"},
      {16, {I(1), I(9)}, false, E_INVALIDARG, "Invalid Information type (9)"},
      {16, {I(1), I(-1)}, false, E_INVALIDARG, "Invalid Information type (-1)"},
      {16, {I(1), I(INSTRUMENT_INFO_SLOT)}, false, E_FAIL,
       "An Error ocured trying to Get Information from the Instrument"},
      {17, {I(1), I(-1), I(-1), I(-1), I(-1)}, false, E_INVALIDARG, "Could not set address for Instrument 1"},
      {18, {}, false, DISP_E_MEMBERNOTFOUND, "Unknown dispatch id (18)"},
      {0, {}, false, DISP_E_MEMBERNOTFOUND, "Unknown dispatch id (0)"},
      {2, {I(1)}, false, DISP_E_PARAMNOTOPTIONAL, "Too few arguments (1) for dispatch id (2)"},
      {2, {I(1), I(4), I(0), I(2), I(0), I(0)}, false, DISP_E_BADPARAMCOUNT,
       "Too many arguments (6) for dispatch id (2)"},
      {3, {S("abc")}, false, DISP_E_TYPEMISMATCH, "An argument of the wrong type for dispatch id (3)"},
  };
  ExpectEachOn(ctrl, cases);
  int16_t interval = 0;
  ASSERT_EQ(ctrl.get_NewReadingInterval(&interval), S_OK);
  EXPECT_EQ(interval, 1000) << "a bad interval keeps the old one";
  // Messages posted to the control window become events only when the loop runs. Without this call
  // the check below could pass merely because nothing had been delivered yet.
  loop.RunPending();
  for (const auto& st : sink.statuses) EXPECT_NE(st.code, STATUS_MEMORY_ALLOCATION_FAILURE);
}

TEST_F(DispatchTest, LateBoundCallsCheckShapeAndApplyDefaults) {
  std::vector<Variant> none;
  Variant r;
  EXPECT_EQ(ctrl.Invoke(1, none, &r), S_OK);
  EXPECT_EQ(r.str(), "1.6.0.0");
  EXPECT_EQ(ctrl.Invoke(18, none, &r), DISP_E_MEMBERNOTFOUND);
  // CreateInstrument needs four arguments and takes at most five, so one is too few and the six
  // below are too many. The text "abc" then has the right count but cannot become an instrument
  // id.
  std::vector<Variant> one{Variant::I4(1)};
  EXPECT_EQ(ctrl.Invoke(2, one, &r), DISP_E_PARAMNOTOPTIONAL);
  std::vector<Variant> many(6, Variant::I4(1));
  EXPECT_EQ(ctrl.Invoke(2, many, &r), DISP_E_BADPARAMCOUNT);
  std::vector<Variant> bad{Variant::Str("abc")};
  EXPECT_EQ(ctrl.Invoke(3, bad, &r), DISP_E_TYPEMISMATCH);

  // CreateInstrument without portNumber passes 0.
  std::vector<Variant> create{Variant::I2(7), Variant::I2(4), Variant::I4(0x0100007F), Variant::I4(1)};
  ASSERT_EQ(ctrl.Invoke(2, create, &r), S_OK);
  EXPECT_EQ(ctorArgs, (std::vector<int32_t>{4, 0x0100007F, 0}));
  // GetInstrumentInfo with one argument asks for every text: an array.
  std::vector<Variant> info{Variant::I2(7)};
  ASSERT_EQ(ctrl.Invoke(16, info, &r), S_OK);
  EXPECT_EQ(created.back()->lastInfoType, INSTRUMENT_INFO_ALL);
  ASSERT_TRUE(r.IsArray());
  // All eight texts come back as a one-dimensional array, so the last one is at index 7.
  ASSERT_EQ(r.Bounds().size(), 1u);
  EXPECT_EQ(r.Bounds()[0].count, 8u);
  EXPECT_EQ(r.At({7})->str(), "info7");
  Variant typed;  // the typed call without infoType asks for every text too
  // Cleared so that the value left by the late-bound call above cannot satisfy the next check.
  created.back()->lastInfoType = -1;
  ASSERT_EQ(ctrl.GetInstrumentInfo(7, &typed), S_OK);
  EXPECT_EQ(created.back()->lastInfoType, INSTRUMENT_INFO_ALL);
  EXPECT_TRUE(typed.IsArray());
  // SetInstrumentAddress with only the id passes 0, 0, -1, -1.
  std::vector<Variant> addr{Variant::I2(7)};
  ASSERT_EQ(ctrl.Invoke(17, addr, &r), S_OK);
  EXPECT_EQ(created.back()->addressArgs, (std::vector<int32_t>{0, 0, -1, -1}));
  // NewReadingInterval: put restarts the readings timer at the new period.
  std::vector<Variant> put{Variant::I2(200)};
  ASSERT_EQ(ctrl.Invoke(11, put, &r, true), S_OK);
  ASSERT_EQ(ctrl.Invoke(11, none, &r), S_OK);
  EXPECT_EQ(*r.ToI4(), 200);
  // A count of one shows that the put replaced the running timer and did not add a second.
  EXPECT_EQ(loop.TimerCount(), 1);
  // SendCommand returns the id; GetCommandResponse writes the response
  // argument and returns the status.
  std::vector<Variant> send{Variant::I2(7), Variant::Str("CH1;ST?;")};
  ASSERT_EQ(ctrl.Invoke(9, send, &r), S_OK);
  int32_t id = r.i4();
  created.back()->Finish(id, "00:ST0", COMMAND_STATUS_COMPLETE);
  // The finished command reaches the control's status list through the host loop, so the loop must
  // run before the response is asked for.
  loop.RunPending();
  // The empty second argument is the place for the response text. Invoke fills it in this same
  // vector, while the status comes back as the call's result.
  std::vector<Variant> get{Variant::I4(id), Variant()};
  ASSERT_EQ(ctrl.Invoke(10, get, &r), S_OK);
  EXPECT_EQ(r.i4(), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(get[1].str(), "00:ST0");
}

// Every method's declared parameters, from the type library: one argument
// past them is too many, one short of the required ones is a missing one,
// and neither call reaches the method.
TEST_F(DispatchTest, EveryLateBoundMethodChecksItsArgumentCount) {
  struct Row {
    int32_t dispid;
    size_t params, required;
    bool propertyPut;
  };
  // The reading interval appears twice because the property's get takes no argument and its put
  // takes exactly one.
  const Row rows[] = {{DISPID_GetVersion, 0, 0, false},         {DISPID_CreateInstrument, 5, 4, false},
                      {DISPID_DeleteInstrument, 1, 1, false},   {DISPID_CreateExperiment, 4, 3, false},
                      {DISPID_DeleteExperiment, 1, 1, false},   {DISPID_AddChannelToExperiment, 3, 3, false},
                      {DISPID_StartExperiment, 1, 1, false},    {DISPID_SetChannelAttribute, 4, 4, false},
                      {DISPID_SendCommand, 2, 2, false},        {DISPID_GetCommandResponse, 2, 1, false},
                      {DISPID_NewReadingInterval, 0, 0, false}, {DISPID_NewReadingInterval, 1, 1, true},
                      {DISPID_AbortDataTransfer, 0, 0, false},  {DISPID_ControlChannel, 4, 4, false},
                      {DISPID_AddImpedanceStep, 8, 8, false},   {DISPID_StoreCalTable, 3, 3, false},
                      {DISPID_GetInstrumentInfo, 2, 1, false},  {DISPID_SetInstrumentAddress, 5, 1, false}};
  Variant r;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "dispid " << row.dispid << (row.propertyPut ? " put" : ""));
    // One more than the declared parameters, then one fewer than the required ones.
    // CreateInstrument with 5 and 4 is called with 6 and with 3 arguments; GetInstrumentInfo with
    // 2 and 1 is called with 3 and with none.
    std::vector<Variant> tooMany(row.params + 1, Variant::I2(1));
    EXPECT_EQ(ctrl.Invoke(row.dispid, tooMany, &r, row.propertyPut), DISP_E_BADPARAMCOUNT);
    // A method without required arguments cannot be called with too few, and the unsigned
    // subtraction below would wrap around to a huge vector size.
    if (row.required == 0) continue;
    std::vector<Variant> tooFew(row.required - 1, Variant::I2(1));
    EXPECT_EQ(ctrl.Invoke(row.dispid, tooFew, &r, row.propertyPut), DISP_E_PARAMNOTOPTIONAL);
  }
  std::vector<Variant> none;
  EXPECT_EQ(ctrl.Invoke(0, none, &r), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(ctrl.Invoke(-1, none, &r), DISP_E_MEMBERNOTFOUND);
  // The instrument factory records each fake it builds, so an empty list proves that neither
  // miscounted CreateInstrument call got through.
  EXPECT_TRUE(created.empty());
}

TEST_F(DispatchTest, CreateInstrumentKeepsAnExistingIdAndAcceptsTheLastId) {
  // 254 is the highest id the control accepts.
  Make(254);
  FakeInstrument* first = Make(3);
  EXPECT_EQ(ctrl.CreateInstrument(3, 4, 0, INSTRUMENT_TYPE_GENERIC), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Instrument ID (3) is already in use");
  // The refused call must leave the registered instrument in place, not swap it for a new one
  // under the same id.
  EXPECT_EQ(ctrl.GetInstrument(3).get(), first);
}

TEST_F(DispatchTest, DeletingTheLastInstrumentReportsReadComplete) {
  Make(1);
  Make(2);
  // Instrument 2 is still registered, so no event follows. Deleting it empties the control and
  // raises the status during the call itself, without a run of the host loop.
  ASSERT_EQ(ctrl.DeleteInstrument(1), S_OK);
  EXPECT_TRUE(sink.statuses.empty());
  ASSERT_EQ(ctrl.DeleteInstrument(2), S_OK);
  ASSERT_EQ(sink.statuses.size(), 1u);
  EXPECT_EQ(sink.statuses[0].code, STATUS_INSTRUMENT_READ_COMPLETE);
  // A failed delete with nothing registered reports it too.
  EXPECT_EQ(ctrl.DeleteInstrument(2), E_INVALIDARG);
  EXPECT_EQ(sink.statuses.size(), 2u);
}

TEST_F(DispatchTest, InstrumentUsedByAnExperimentIsNotDeleted) {
  Make(1);
  // Must be set before the experiment is created, because the factory copies it into the fake at
  // that moment.
  expUses = 1;
  ASSERT_EQ(ctrl.CreateExperiment(4, "/tmp/run", "Galvora_Data"), S_OK);
  EXPECT_EQ(ctrl.DeleteInstrument(1), E_FAIL);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Instrument ID (1) is in use by experiment 4");
  EXPECT_NE(ctrl.GetInstrument(1), nullptr);
  ASSERT_EQ(ctrl.DeleteExperiment(4), S_OK);
  EXPECT_EQ(ctrl.DeleteInstrument(1), S_OK);
}

TEST_F(DispatchTest, ExperimentConstructionFailureIsNotRegistered) {
  // The FRA flag alone makes the fake report -2. Id 1 has to stay free after this failure, which
  // the next call proves by using it; the third call then fails only because the id is taken.
  EXPECT_EQ(ctrl.CreateExperiment(1, "/tmp/run", "Galvora_Data", EXPERIMENT_FLAGS_FRA_FILE), E_FAIL);
  EXPECT_EQ(ctrl.CreateExperiment(1, "/tmp/run", "Galvora_Data", EXPERIMENT_FLAGS_RES_FILE), S_OK);
  EXPECT_EQ(ctrl.CreateExperiment(1, "/tmp/run", "Galvora_Data"), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Experiment ID (1) is already in use");
}

TEST_F(DispatchTest, CommandStatusListReportsAFinalStatusOnceAndKeepsAHundred) {
  FakeInstrument* inst = Make(1);
  int32_t id = 0;
  ASSERT_EQ(ctrl.SendCommand(1, "CH1;ST?;", &id), S_OK);
  ASSERT_NE(id, 0);
  std::string resp;
  int32_t status = -1;
  ASSERT_EQ(ctrl.GetCommandResponse(id, &resp, &status), S_OK);
  // Reading a command that is still pending does not remove it from the list; only the read of a
  // final status does, as the repeated read further down shows.
  EXPECT_EQ(status, COMMAND_STATUS_NONE);
  inst->Finish(id, "00:ST1", COMMAND_STATUS_COMPLETE);
  loop.RunPending();
  ASSERT_EQ(ctrl.GetCommandResponse(id, &resp, &status), S_OK);
  EXPECT_EQ(status, COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:ST1");
  EXPECT_EQ(ctrl.GetCommandResponse(id, &resp, &status), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Command does not exist. ID (" + std::to_string(id) + ")");

  int32_t first = 0;
  // The command above has already left the list with its final read, so these 101 entries exceed
  // the limit by one. The oldest is dropped, which makes its id unknown, while the newest can
  // still be read.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(ctrl.SendCommand(1, "CH1;ST?;", i == 0 ? &first : &id), S_OK);
  EXPECT_EQ(ctrl.CommandStatusCount(), 100u);
  EXPECT_EQ(ctrl.GetCommandResponse(first, &resp, &status), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetCommandResponse(id, &resp, &status), S_OK);
}

TEST_F(DispatchTest, HostCommandResponseIsBuiltByInstrumentType) {
  // Builds a reply packet: a 32-bit word, low byte first, in bytes 0 to 3 and text from byte 8,
  // with zeros elsewhere. 0x00010070 gives the bytes 70 00 01 00. Text that does not fit is cut,
  // and with size 4 only the word remains.
  auto packet = [](uint32_t word, const std::string& text, size_t size = 32) {
    std::string p(size, '\0');
    for (int i = 0; i < 4 && i < static_cast<int>(size); ++i) p[i] = static_cast<char>(word >> (8 * i));
    if (size > 8) p.replace(8, std::min(text.size(), size - 8), text.substr(0, size - 8));
    return p;
  };
  // How several replies become one response depends on the type. The 7350 keeps the first reply
  // that has text after its code, or the bare code if there is nothing else. The generic type
  // joins the pieces, so "1.5" and "E+00" give "1.5E+00". The 3315 has its packets turned into a
  // code and text, and a reply that is no packet is passed over.
  const struct {
    INSTRUMENT_TYPE type;
    std::vector<std::string> replies;
    std::string expect;
  } cases[] = {
      {INSTRUMENT_TYPE_7350, {"00:", "00:12.5,3"}, "00:12.5,3"},  // an empty acceptance gives way to data
      {INSTRUMENT_TYPE_7350, {"00:first", "00:second"}, "00:first"},
      {INSTRUMENT_TYPE_7350, {"07:"}, "07:"},
      {INSTRUMENT_TYPE_GENERIC, {"1.5", "E+00"}, "1.5E+00"},
      {INSTRUMENT_TYPE_3315, {packet(0x0001006B, "")}, "00:"},
      {INSTRUMENT_TYPE_3315, {packet(0x00010070, "Overload")}, "42:Overload"},
      {INSTRUMENT_TYPE_3315, {packet(0x00010005, "", 4)}, "05:"},  // a short packet reads as zeros
      {INSTRUMENT_TYPE_3315, {"junk", packet(0x0001006B, "")}, "00:"},
  };
  FakeInstrument* inst = Make(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    // The one fake is reused for all cases, so its type must be changed before the command is
    // sent.
    inst->SetType(c.type);
    int32_t id = 0;
    ASSERT_EQ(ctrl.SendCommand(1, "CH0;XX;", &id), S_OK);
    for (size_t i = 0; i < c.replies.size(); ++i) {
      // Only the last reply completes the command; those before it are partial. A case with a
      // single reply therefore completes at once.
      inst->Finish(id, c.replies[i], i + 1 < c.replies.size() ? COMMAND_STATUS_PARTIAL_RESPONSE : COMMAND_STATUS_COMPLETE);
      loop.RunPending();
    }
    std::string resp;
    int32_t status = 0;
    ASSERT_EQ(ctrl.GetCommandResponse(id, &resp, &status), S_OK);
    EXPECT_EQ(status, COMMAND_STATUS_COMPLETE);
    // The control hands text to the host as UTF-8, so it is converted back before it is compared
    // with the instrument's bytes.
    EXPECT_EQ(cp1252::FromUtf8(resp), c.expect);
  }
}

TEST_F(DispatchTest, FailedHostCommandRaisesCommandFailedAndReadsFailedOnce) {
  FakeInstrument* inst = Make(9);
  int32_t id = 0;
  ASSERT_EQ(ctrl.SendCommand(9, "CH2;CP;", &id), S_OK);
  inst->Finish(id, "", COMMAND_STATUS_FAILED);
  loop.RunPending();
  ASSERT_EQ(sink.statuses.size(), 1u);
  EXPECT_EQ(sink.statuses[0].inst, 9);
  // A command sent by the host belongs to no channel or experiment: the event carries channel 0,
  // although the text names CH2, and experiment 255.
  EXPECT_EQ(sink.statuses[0].chan, 0);
  EXPECT_EQ(sink.statuses[0].exp, 255);
  EXPECT_EQ(sink.statuses[0].code, STATUS_INSTRUMENT_COMMAND_FAILED);
  std::string resp;
  int32_t status = 0;
  ASSERT_EQ(ctrl.GetCommandResponse(id, &resp, &status), S_OK);
  EXPECT_EQ(status, COMMAND_STATUS_FAILED);
  EXPECT_EQ(ctrl.GetCommandResponse(id, &resp, &status), E_INVALIDARG);
  EXPECT_EQ(inst->CommandCount(), 0u);
}

TEST_F(DispatchTest, SendCommandThatCouldNotQueueGivesNoId) {
  FakeInstrument* inst = Make(1);
  inst->ListLock().SetTimeout(30);
  // The lock can be taken again by the thread that holds it, so the send has to come from a second
  // thread to be shut out. Its wait is cut to 30 ms to keep the test short.
  ASSERT_EQ(inst->ListLock().Lock(), S_OK);
  // Starts at a value that is not zero, so the zero checked below must have been written by the
  // failed call.
  int32_t id = 99;
  std::string text;
  std::thread other([&] {
    EXPECT_EQ(ctrl.SendCommand(1, "CH1;ST?;", &id), E_FAIL);
    text = ctrl.GetErrorDescription();
  });
  // Joined before the lock is released; otherwise the send could still get the lock within its
  // wait and succeed.
  other.join();
  inst->ListLock().Unlock();
  EXPECT_EQ(id, 0);
  EXPECT_EQ(text, "The command could not be sent");
  EXPECT_EQ(ctrl.CommandStatusCount(), 0u);
  EXPECT_EQ(inst->CommandCount(), 0u);
}

TEST_F(DispatchTest, ExceptionInAChannelIsAFailureWithText) {
  FakeInstrument* inst = Make(1, 2);
  // Only the second channel throws. The same call on channel 0 still succeeds, and channel 8 fails
  // with E_INVALIDARG, which keeps a missing channel distinct from one that failed with E_FAIL.
  inst->Fake(1)->throwOnAttribute = true;
  EXPECT_EQ(ctrl.SetChannelAttribute(1, 0, 5, Variant::R8(2.5)), S_OK);
  EXPECT_EQ(ctrl.SetChannelAttribute(1, 1, 5, Variant::R8(2.5)), E_FAIL);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Could not set attribute 5 on channel 1 of Instrument 1 to 2.5");
  EXPECT_EQ(ctrl.SetChannelAttribute(1, 8, 5, Variant::R8(2.5)), E_INVALIDARG);
}

TEST_F(DispatchTest, CalibrationTablesAndRepliesKeepEveryByte) {
  FakeInstrument* inst = Make(1);
  std::string bytes;
  // Covers all 256 byte values, the zero byte included, so a step that treats the text as
  // zero-terminated or loses a byte in the UTF-8 conversion breaks the comparison.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  ASSERT_EQ(ctrl.StoreCalTable(1, 3, cp1252::ToUtf8(bytes)), S_OK);
  EXPECT_EQ(inst->lastTable, bytes);

  int32_t id = 0;
  ASSERT_EQ(ctrl.SendCommand(1, "CH0;YR;", &id), S_OK);
  inst->Finish(id, "00:" + bytes, COMMAND_STATUS_COMPLETE);
  loop.RunPending();
  std::string resp;
  int32_t status = 0;
  ASSERT_EQ(ctrl.GetCommandResponse(id, &resp, &status), S_OK);
  EXPECT_EQ(cp1252::FromUtf8(resp), "00:" + bytes);
}

TEST_F(DispatchTest, ReadingsOfAllInstrumentsGoOutInOneEventPerTick) {
  FakeInstrument* a = Make(1, 8);
  FakeInstrument* b = Make(2, 8);
  ctrl.CollectReadings();
  EXPECT_TRUE(sink.readings.empty());
  for (int c = 0; c < 8; ++c) a->Fake(c)->values = {1, 2, 3, 4, 5, 6, 7, 8};
  b->Fake(3)->values = {0.5, -0.25};
  ctrl.CollectReadings();
  ASSERT_EQ(sink.readings.size(), 1u);
  const Variant& r = sink.readings[0];
  ASSERT_EQ(r.Bounds().size(), 2u);
  EXPECT_EQ(r.Bounds()[0].count, 2u);
  // Eight channels with eight values each make 64 columns, and the second instrument adds two. Row
  // 0 holds the keys and row 1 the values. Column 63 is therefore channel 7, value 7 of instrument
  // 1, and column 65 is the second value of channel 3 on instrument 2.
  ASSERT_EQ(r.Bounds()[1].count, 66u);
  EXPECT_EQ(static_cast<uint32_t>(r.At({0, 0})->i4()), MakeEventWord(INSTRUMENT_TYPE_GENERIC, 1, 0, 0));
  EXPECT_EQ(static_cast<uint32_t>(r.At({0, 63})->i4()), MakeEventWord(INSTRUMENT_TYPE_GENERIC, 1, 7, 7));
  EXPECT_EQ(static_cast<uint32_t>(r.At({0, 65})->i4()), MakeEventWord(INSTRUMENT_TYPE_GENERIC, 2, 3, 1));
  EXPECT_EQ(r.At({1, 65})->r8(), -0.25);
}

TEST_F(DispatchTest, WindowMessagesFireTheirEventsOnTheHostLoop) {
  Make(1);
  float ts = 12.5f;
  uint32_t bits;
  // A window message carries only integers besides its record, so the time travels as the float's
  // bit pattern. Converting the number instead would lose the fraction of 12.5.
  std::memcpy(&bits, &ts, 4);
  uint32_t word = MakeEventWord(INSTRUMENT_TYPE_7350, 1, 2, 3);
  ctrl.WindowHandle()->Post(MSG_CHANNEL_PAUSE, word, bits);
  ctrl.WindowHandle()->Post(MSG_STEP_CHANGE, word, 0);  // no record: nothing
  SChannel7350Step step;
  step.scheduleRepeat = 2;
  step.stepNumber = 7;
  step.stepRepeat = 4;
  // The message shares ownership of its record, which keeps the step data alive until the loop
  // delivers it.
  ctrl.WindowHandle()->Post(MSG_STEP_CHANGE, word, 1, std::make_shared<SChannel7350Step>(step));
  EXPECT_TRUE(sink.pauses.empty());  // nothing fires outside the host loop
  loop.RunPending();
  EXPECT_EQ(sink.pauses, std::vector<float>{12.5f});
  ASSERT_EQ(sink.steps.size(), 1u);
  EXPECT_EQ(sink.steps[0], (std::array<int32_t, 3>{2, 7, 4}));

  // Emergency stop: the host sees the status first, then everything goes.
  ctrl.WindowHandle()->Post(MSG_STATUS_CHANGE, word, STATUS_EMERGENCY_STOP_INDICATOR);
  loop.RunPending();
  ASSERT_EQ(sink.statuses.size(), 1u);
  EXPECT_EQ(sink.statuses[0].code, STATUS_EMERGENCY_STOP_INDICATOR);
  // Experiment 3 comes from the last field of the event word; no such experiment was created here.
  EXPECT_EQ(sink.statuses[0].exp, 3);
  EXPECT_EQ(ctrl.GetInstrument(1), nullptr);
}

TEST(EngineServices, TraceLinesCarryThreadIdAndRespectTheLevel) {
  std::vector<std::string> lines;
  // The sink is shared by all trace objects and refers to the local vector, so it must be taken
  // out again before the vector goes out of scope.
  COutputDebug::SetSink([&](std::string_view l) { lines.emplace_back(l); });
  COutputDebug t;
  EXPECT_EQ(t.SetOutputLevel(4), E_FAIL);
  EXPECT_EQ(t.SetOutputLevel(-1), E_FAIL);
  EXPECT_EQ(t.Level(), 2);
  EXPECT_EQ(t.Output("", 1), E_FAIL);
  EXPECT_EQ(t.Output("warning\n", 2), S_OK);
  // Level 3 is above the current level 2, so the line is dropped, yet the call still counts as a
  // success. The four lines are thus the two refused levels, the refused empty text and the
  // warning.
  EXPECT_EQ(t.Output("detail\n", 3), S_OK);
  COutputDebug::SetSink(nullptr);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Bad Debug Level passed to COutputDebug::SetOputputLevel\n");
  EXPECT_EQ(lines[2], "Invalid parameter passed to COutputDebug::Output\n");
  EXPECT_THAT(lines[3], ::testing::MatchesRegex("[0-9a-f]{8}: warning\n"));
}

TEST(EngineServices, LockIsReentrantAndTimesOut) {
  CMutexLock lock;
  ASSERT_EQ(lock.Lock(10), S_OK);
  ASSERT_EQ(lock.Lock(10), S_OK);
  lock.Unlock();
  HRESULT other = S_OK;
  // The lock is taken twice and released once, so it is still held and the other thread runs into
  // its 20 ms limit. Joining in the same statement ensures the result is written before it is
  // read.
  std::thread([&] { other = lock.Lock(20); }).join();
  EXPECT_EQ(other, E_FAIL);
  lock.Unlock();
  std::thread([&] {
    other = lock.Lock(20);
    // The lock belongs to the thread that took it, so it must be released here before that thread
    // ends.
    if (other == S_OK) lock.Unlock();
  }).join();
  EXPECT_EQ(other, S_OK);
}

}  // namespace
