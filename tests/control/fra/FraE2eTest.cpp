// Runs with impedance steps against a simulated unit and a simulated FRA
// option on 127.0.0.1: the unit's readings reach the .dat file, every
// point of a sweep reaches the .fra file with the model cell's impedance
// once the unit's calibration is taken out, and the unit is skipped out of
// its impedance step when the sweep is done or has failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>

#include "../TraceLines.h"
#include "FraTestSupport.h"
#include "datafiles/SessionDataFiles.h"
#include "control/channels/CChannel8140.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/instruments/CInstrument7350.h"
#include "control/interface/EngineContext.h"
#include "control/comms/FraPackets.h"
#include "control/threads/SimpleHostLoop.h"
#include "datafiles/FraReaderClass.h"
#include "platform/CurrentUi.h"
#include "platform/Gpib.h"
#include "sim/SimulatedFra.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedUnit.h"
#include "support/TempDir.h"
#include "shared/FileOptions.h"
#include "shared/Resources.h"
#include "shared/ViewOptions.h"
#include "viewers/CsvExport.h"
#include "viewers/DataInfo.h"
#include "viewers/FraResultsTable.h"
#include "session/SessionOptions.h"

using namespace gctl;
using gsim::ReadingShape;
using gsim::ReadingStream;
using gsim::SimulatedFra;
using gsim::SimulatedUnit;

namespace {

constexpr int16_t kUnit = 0;
constexpr int16_t kFra = 100;
constexpr int16_t kExp = 3;

// Receives the controller's events and keeps the ones the tests ask about: status codes, current
// ranges and reading values. The other callbacks are empty only because the interface requires
// them.
struct Sink : IGalvoraCtrlEvents {
  std::vector<std::pair<uint32_t, int32_t>> status;  // (instrument << 8 | channel, code)
  // Ranges in the order they were reported, without the instrument or channel. Indexing into this
  // list therefore only makes sense while one unit channel is running.
  std::vector<int16_t> iRanges;
  // Keyed by the event word that comes with each value, so a test finds a quantity with the same
  // MakeEventWord arguments the engine uses.
  std::map<uint32_t, std::vector<double>> readings;
  void StatusChange(int16_t i, int16_t c, int16_t, int32_t code) override {
    // The instrument goes above the low eight bits and the channel into them: instrument 100,
    // channel 0 gives 100 << 8 | 0 = 25600.
    status.emplace_back(static_cast<uint32_t>(i) << 8 | static_cast<uint32_t>(c), code);
  }
  void StepNumberChange(int16_t, int16_t, int32_t, int16_t, int32_t) override {}
  void ChannelPause(int16_t, int16_t, float) override {}
  void ChannelResume(int16_t, int16_t, float) override {}
  void VoltageRangeChange(int16_t, int16_t, int16_t) override {}
  void CurrentRangeChange(int16_t, int16_t, int16_t r) override { iRanges.push_back(r); }
  void SafetyLimitExceeded(int16_t, int16_t, int16_t) override {}
  // The array has two dimensions. The second runs over the readings; in the first, index 0 holds
  // the event word as an integer and index 1 the value as a double. Values are appended, so each
  // key keeps its history in order of arrival.
  void NewReadings(const Variant& arr) override {
    const uint32_t n = arr.Bounds()[1].count;
    for (uint32_t k = 0; k < n; ++k)
      readings[static_cast<uint32_t>(arr.At({0, static_cast<int32_t>(k)})->i4())].push_back(
          arr.At({1, static_cast<int32_t>(k)})->r8());
  }
  // Counts a code over all instruments and channels together, so a count of 0 means that nobody
  // reported it.
  size_t Count(int32_t code) const {
    return std::count_if(status.begin(), status.end(), [&](const auto& s) { return s.second == code; });
  }
};

// The records of a .fra file, read at the offsets the format fixes.
struct FraFile {
  std::string bytes;
  std::vector<ImpedanceRecord> records;
  bool closed = false;
  explicit FraFile(const std::string& path) {
    bytes = testsupport::TempDir::Read(path);
    // A 696-byte header and the four-byte end marker are the least a finished file can hold.
    // Anything shorter, an empty string included, leaves `records` empty and `closed` false.
    if (bytes.size() < 700) return;
    closed = bytes.compare(bytes.size() - 4, 4, "HTFN") == 0;
    // Only whole records are taken. With two records the file has 696 + 160 + 4 = 860 bytes: the
    // loop reads at 696 and 776 and stops at 856, so the end marker is never taken for a record.
    for (size_t at = 696; at + 80 <= bytes.size(); at += 80) {
      ImpedanceRecord r;
      // This relies on the first 80 bytes of ImpedanceRecord having the file's layout in memory.
      // Copying avoids reading through a misaligned pointer.
      std::memcpy(&r, bytes.data() + at, 80);
      records.push_back(r);
    }
  }
  // The offset is not checked against the length. Assert `closed` first, which also proves that at
  // least 700 bytes were read.
  int16_t Word(size_t at) const {
    int16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  }
};

// Reads in the machine's own byte order and does not check the offset, so callers assert the
// length beforehand.
int32_t I32(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The engine's context with short timings; `sectionPauseMs` between the
// sections of a unit command.
std::shared_ptr<EngineContext> ShortTimings(int64_t sectionPauseMs) {
  // Works on a copy of the default context, so the shortened timings reach only the controller
  // that is given this one.
  auto c = std::make_shared<EngineContext>(DefaultEngineContext());
  c->timings.tickMs = 20;
  c->timings.infoWaitMs = 1000;
  c->timings.unitReplyTimeoutMs = 400;
  c->timings.genericReplyTimeoutMs = 400;
  c->timings.sectionPauseMs = sectionPauseMs;
  return c;
}

class FraE2eTest : public ::testing::Test {
 protected:
  // The simulators start before the instruments are created, because CreateInstrument is given the
  // ports they listen on. A failed ASSERT here makes googletest skip the test body.
  void SetUp() override {
    // Fixes the local time zone so that times in the files do not depend on the machine; tzset
    // makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    gsim::AttachImpedanceHandling(unit);
    ASSERT_TRUE(unit.Start());
    ASSERT_TRUE(fra.Start());
    gsim::CellModel cell;
    cell.r0 = 0.05, cell.r1 = 0.2, cell.c1 = 0.01;
    fra.SetCell(cell);
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
    ASSERT_EQ(ctrl.CreateInstrument(kUnit, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, unit.Port()), S_OK)
        << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.CreateInstrument(kFra, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_3315, fra.Port()), S_OK)
        << ctrl.GetErrorDescription();
  }
  // Runs while every member still exists. `sink` is declared after `ctrl` and so is destroyed
  // before it, which is why the transfer is ended here and not left to the destructors.
  void TearDown() override { ctrl.AbortDataTransfer(); }
  // A DC step, an impedance step held until the engine skips it, a DC step.
  // Readings carry voltage, current and the one linked auxiliary voltage.
  std::shared_ptr<ReadingStream> DcImpedanceDc(int impedanceSteps = 1) {
    ReadingShape stamped, plain;
    stamped.stamped = true;
    stamped.words = plain.words = 3;
    auto s = std::make_shared<ReadingStream>(2000.0);
    // The first DC step contributes 50 readings and the closing one another 50. With one impedance
    // step of 5 readings the run has 50 + 5 + 50 = 105, the number the .dat checks expect.
    s->Rate(7).Ranges(2, 3).Exponents(3, 2).Step(1).Readings(50, stamped);
    // Impedance steps are numbered from 2, after the DC step. With `impedanceSteps` 2 they are 2
    // and 3 and the closing DC step is 4. Each has its own Hold, so the engine must skip each one
    // before the stream can complete.
    for (int k = 0; k < impedanceSteps; ++k) s->Step(static_cast<uint8_t>(2 + k)).Readings(5, plain).Hold();
    s->Step(static_cast<uint8_t>(2 + impedanceSteps)).Readings(50, stamped).Complete();
    // The simulated unit counts channels from 1 while the controller counts from 0: its channel 1
    // is channel 0 in the calls below.
    unit.SetReadingStream(1, s);
    return s;
  }
  // `base` is a path without extension; the tests read the run back from base + ".dat" and base +
  // ".fra". The experiment must exist before channels are added to it. A failed ASSERT returns
  // from this helper only, not from the calling test.
  void CreateRun(const std::string& base) {
    ASSERT_EQ(ctrl.CreateExperiment(kExp, base, "Galvora", EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_FRA_FILE), S_OK)
        << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(kExp, kUnit, 0), S_OK);
    // Links auxiliary voltage channel 3 to the unit's channel 0. It is the third word of each
    // reading, and it appears in the .fra file as channel 16 + 3 = 19.
    ASSERT_EQ(ctrl.SetChannelAttribute(kUnit, 0, CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, Variant::I2(3)), S_OK);
    ASSERT_EQ(ctrl.AddChannelToExperiment(kExp, kFra, 0), S_OK) << ctrl.GetErrorDescription();
  }
  // Returns false if the completion status has not arrived within `ms`, so callers assert the
  // result. The limit is a ceiling for slow machines, not a fixed wait.
  bool RunToCompletion(int64_t ms = 30000) {
    bool done = loop.RunUntil([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, ms);
    // Keeps the loop going a little longer so that events arriving just after the completion
    // status still reach the sink.
    loop.RunFor(50);
    return done;
  }
  // Looks for the skip command in everything the unit has received so far. It tells whether the
  // unit was skipped at all, not how many times.
  bool UnitSkipped() const {
    for (const auto& f : unit.FrameLog())
      if (f.payload.find("CH1;ST;") != std::string::npos) return true;
    return false;
  }
  // The impedance the cell had, from a record the unit's calibration has
  // corrected: its correction worked out from the unit's default tables
  // and taken out again.
  std::complex<double> CellImpedance(const ImpedanceRecord& r) {
    auto unitInst = std::dynamic_pointer_cast<CInstrument7350>(ctrl.GetInstrument(kUnit));
    // A factor of 1 and a slope of 0 mean no correction, so the arithmetic stays defined if a
    // lookup fails. The lookups use EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    double ci1 = 1, ci2 = 0, cv1 = 1, cv2 = 0;
    // Current entries sit 7 above the range number in the main table: range 3 reads entry 10.
    EXPECT_EQ(unitInst->GetCalValue(CAL_TABLE_MAIN, 0, r.currentRange7350 + 7, &ci1, &ci2), S_OK);
    // Channels from 16 up are auxiliary inputs with a table of their own, indexed from 0: channel
    // 19 reads entry 3.
    if (r.channel >= 16) EXPECT_EQ(unitInst->GetCalValue(CAL_TABLE_AUXV, r.channel - 16, 1, &cv1, &cv2), S_OK);
    else EXPECT_EQ(unitInst->GetCalValue(CAL_TABLE_MAIN, r.channel, 1, &cv1, &cv2), S_OK);
    const double f = r.frequency, stray = 1.34e-10;  // channel 0's stray capacitance term
    const std::complex<double> vMeasured(r.voltageReal, r.voltageImaginary), iMeasured(r.currentReal, r.currentImaginary);
    // The correction is a complex factor whose imaginary part grows with frequency, so dividing by
    // the same factor restores the voltage the cell had.
    const std::complex<double> v = vMeasured / std::complex<double>(cv1, cv2 * f);
    // The steps are undone in reverse order. The stray current, which was worked out from the
    // corrected voltage, is added back first, and only then is the current factor divided out.
    // Swapping the two would scale the stray term as well.
    const std::complex<double> i = (iMeasured + vMeasured * std::complex<double>(0, stray * f)) / std::complex<double>(ci1, ci2 * f);
    return v / i;
  }

  // Members are destroyed in reverse order, so the order here matters: the controller goes before
  // the loop, the simulators and the directory that it works with.
  testsupport::TempDir dir;
  SimulatedUnit unit;
  SimulatedFra fra;
  SimpleHostLoop loop;
  // The engine's context is the test's own: a test may give it another
  // experiment maker before it creates its run.
  std::shared_ptr<EngineContext> context = ShortTimings(5);
  // Shares the object `context` points to but sees it as const. Changes therefore go through
  // `context`, and must be made before the run is created.
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
};

TEST_F(FraE2eTest, DcImpedanceDcRunRecordsEveryReadingAndEveryPoint) {
  auto stream = DcImpedanceDc();
  const std::string base = dir / "run";
  CreateRun(base);
  // Five frequencies measured on two inputs, main and auxiliary, give ten records.
  const std::vector<double> freqs = {1000, 316.2, 100, 31.6, 10};
  // The step argument counts from 0, so 1 means the unit's second step. The records and the
  // simulated stream count from 1 and call the same step 2.
  ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep(freqs),
                                  fratest::Options({{IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS, Variant::I4(1)}})),
            S_OK)
      << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK) << ctrl.GetErrorDescription();
  ASSERT_TRUE(RunToCompletion());
  // The files are read only after the experiment has been deleted; the end markers checked below
  // show that both were finished.
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);

  EXPECT_EQ(sink.Count(STATUS_IMPEDANCE_STEP_ABORTED), 0u);
  EXPECT_EQ(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 0u);
  EXPECT_TRUE(UnitSkipped()) << "the engine skips the unit out of its impedance step";
  EXPECT_TRUE(stream->Finished());

  // Every reading in the .dat file.
  const std::string dat = testsupport::TempDir::Read(base + ".dat");
  ASSERT_GT(dat.size(), 116u + 8);
  ASSERT_EQ(dat.compare(dat.size() - 4, 4, "TWKZ"), 0);
  // The last eight bytes are the offset of the summary followed by the end marker. The reading
  // count is found 24 + 384 bytes into the summary.
  const size_t summary = static_cast<size_t>(I32(dat, dat.size() - 8));
  EXPECT_EQ(I32(dat, summary + 24 + 384), 105);

  // Every point of the sweep, main and auxiliary input, in the .fra file.
  FraFile file(base + ".fra");
  ASSERT_TRUE(file.closed);
  // Text fields have a fixed width and are padded with spaces: 11 characters and 21 spaces fill 32
  // bytes, and "5" with 15 spaces fills 16.
  EXPECT_EQ(file.bytes.substr(0, 32), "Galvora_Fra" + std::string(21, ' '));
  EXPECT_EQ(file.bytes.substr(32, 16), "5" + std::string(15, ' '));
  // The links form a table of 16-bit words with 12 words for each auxiliary channel, indexed by
  // main channel. Auxiliary 3 with main 0 is word 36, at byte 312 + 72 = 384.
  EXPECT_EQ(file.Word(312 + (3 * 12 + 0) * 2), 1) << "auxiliary voltage channel 3 is linked to main channel 0";
  ASSERT_EQ(file.records.size(), 2 * freqs.size());
  EXPECT_EQ(file.bytes.size(), 696 + 80 * file.records.size() + 4);
  const gsim::CellModel cell = fra.Cell();
  for (size_t k = 0; k < file.records.size(); ++k) {
    const ImpedanceRecord& r = file.records[k];
    SCOPED_TRACE("record " + std::to_string(k));
    // The two inputs of a point follow each other, so k / 2 is the point's index. Records 4 and 5
    // both belong to index 2, which is 100 Hz.
    EXPECT_DOUBLE_EQ(r.frequency, freqs[k / 2]);
    // Both records of a point carry the same number, and the next point's number is higher by two:
    // records 0 and 1 have 1, records 2 and 3 have 3.
    EXPECT_EQ(r.pointNumber, 2 * (k / 2) + 1);
    EXPECT_EQ(r.unit, kUnit);
    EXPECT_EQ(r.channel, k % 2 == 0 ? 0 : 16 + 3);
    EXPECT_EQ(r.step, 2);
    EXPECT_EQ(r.stepRepeat, 1);
    EXPECT_EQ(r.scheduleRepeat, 1);
    EXPECT_EQ(r.currentRange7350, 3);
    EXPECT_EQ(r.status & IMPEDANCE_RECORD_WANTED_HARMONIC, IMPEDANCE_RECORD_WANTED_HARMONIC);
    // The auxiliary input is expected to see half the main voltage at the same current, hence half
    // the impedance with the same phase.
    const std::complex<double> expected = cell.Impedance(r.frequency) * (k % 2 == 0 ? 1.0 : 0.5);
    const std::complex<double> z = CellImpedance(r);
    EXPECT_NEAR(std::abs(z) / std::abs(expected), 1.0, 0.01);
    // The phase tolerance is 1 % of the expected angle, with a floor for angles near zero: an
    // expected angle of 0 still allows 1e-5 + 1e-4 = 1.1e-4 rad.
    EXPECT_NEAR(std::arg(z), std::arg(expected), 0.01 * std::max(1e-3, std::fabs(std::arg(expected))) + 1e-4);
    EXPECT_GT(r.dateTime, 40000.0);
  }

  // The program's reader opens it and reads every record.
  FraReaderClass reader(platform::ui());
  reader.Filename = base + ".fra";
  ASSERT_TRUE(reader.OpenFile());
  EXPECT_EQ(reader.version(), "5");
  ResultClass result;
  size_t read = 0;
  // Start counts from 1 and is moved on by the loop after each record. After record 10 it is 11,
  // where GetResult has to return false.
  reader.Start = 1;
  while (reader.GetResult(result)) {
    ++read;
    reader.Start = static_cast<int32_t>(read) + 1;
  }
  EXPECT_EQ(read, file.records.size());
  reader.CloseFile();

  // The result viewers show the same run's files: the information of both,
  // the impedance table, and the CSV exports of the .fra and the .dat.
  const viewers::DataFileInfo datInfo = viewers::GetInfo(base + ".dat");
  EXPECT_EQ(datInfo.message, "");
  ASSERT_FALSE(datInfo.lines.empty());
  EXPECT_NE(datInfo.lines[0].find("measured 105 points"), std::string::npos) << datInfo.lines[0];
  const viewers::DataFileInfo fraInfo = viewers::GetInfo(base + ".fra");
  EXPECT_EQ(fraInfo.message, "");
  EXPECT_FALSE(fraInfo.lines.empty());
  viewers::FraResultsTable table{platform::ui(), {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()}};
  ASSERT_EQ(table.AutoLoadFile(base + ".fra"), viewers::PageRead::Done);
  // This has to be an ASSERT, because the loop below uses the table's row index on `file.records`.
  ASSERT_EQ(table.Rows().size(), file.records.size());
  for (size_t k = 0; k < table.Rows().size(); ++k)
    EXPECT_EQ(table.CellText(static_cast<int>(k), 2), std::to_string(file.records[k].pointNumber)) << "row " << k;
  EXPECT_EQ(table.CellText(0, 3), "1.000kHz");
  std::string error;
  CsvExportHooks hooks(platform::ui());
  hooks.Reader = datafiles::ProgramDataFileOptions();
  hooks.Format = CsvFormat{};
  hooks.Finished = [](const std::string&) {};
  hooks.Error = &error;
  ASSERT_EQ(ConvertFraFileToCSV(base + ".fra", dir / "run_fra.csv", true, hooks), 0) << error;
  ASSERT_EQ(ConvertDataFileToCSV(base + ".dat", dir / "run.csv", true, hooks), 0) << error;
  // Counts newline characters, so a last line without one would not be included.
  auto lineCount = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  const std::string fraCsv = testsupport::TempDir::Read(dir / "run_fra.csv");
  // Five lines besides the records: 5 + 10 = 15.
  EXPECT_EQ(lineCount(fraCsv), static_cast<long>(5 + file.records.size())) << fraCsv;
  // The export numbers auxiliary inputs from 1, so channel 3 appears as 4.
  EXPECT_NE(fraCsv.find("Aux 4"), std::string::npos);
  EXPECT_GE(lineCount(testsupport::TempDir::Read(dir / "run.csv")), 105);

  // The newest point reached the host as real-time readings of the FRA channel.
  EXPECT_FALSE(sink.readings[MakeEventWord(INSTRUMENT_TYPE_3315, kFra, 0, REALTIME_READINGS_3315_FREQUENCY)].empty());
}

}  // namespace

namespace {

// The records of a run's .fra file, after the run.
std::vector<ImpedanceRecord> Records(const std::string& base) { return FraFile(base + ".fra").records; }

// Keeps the measure commands in the order they were sent, repeats included. The digits after "SI"
// are the point's number, counted from 0, so a point that is measured again shows up as two equal
// neighbours.
std::vector<std::string> MeasureCommands(const SimulatedFra& fra) {
  std::vector<std::string> si;
  for (const auto& c : fra.Commands())
    if (c.rfind("SI", 0) == 0) si.push_back(c);
  return si;
}

TEST_F(FraE2eTest, AutomaticRangingChangesTheUnitsRangeAndMeasuresThePointAgain) {
  DcImpedanceDc();
  fra.SetCurrentAmplitude(1.0);  // 1 A: only the 4 A range holds it
  const std::string base = dir / "range";
  CreateRun(base);
  ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep({1000, 100}),
                                  fratest::Options({{IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, Variant::Bool(true)}})),
            S_OK);
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK);
  ASSERT_TRUE(RunToCompletion());
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);
  // The sweep's start sets range 2, the first point's current asks for range 1.
  ASSERT_GE(sink.iRanges.size(), 3u);
  // Entry 0 was reported before the sweep set a range of its own and is left unchecked; the size
  // assertion above covers the indices used here.
  EXPECT_EQ(sink.iRanges[1], 2);
  EXPECT_EQ(sink.iRanges[2], 1);
  EXPECT_EQ(MeasureCommands(fra), (std::vector<std::string>{"SI00000", "SI00000", "SI00001"}))
      << "the first point measured again after the range change, under its own number";
  const auto records = Records(base);
  // Three measurements but two records: the attempt made on range 2 leaves nothing in the file,
  // and both records carry range 1.
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) EXPECT_EQ(r.currentRange7350, 1);
  EXPECT_TRUE(UnitSkipped());
}

TEST_F(FraE2eTest, ASilentAnalyserAbortsTheSweepAndTheRunGoesOn) {
  auto stream = DcImpedanceDc();
  // The analyser answers two of the three points, so the engine is left waiting for the third.
  fra.SetSilentAfterMeasurements(2);
  const std::string base = dir / "silent";
  CreateRun(base);
  ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep({1000, 100, 10}),
                                  fratest::Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}})),
            S_OK);
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK);
  // The limit is twice the usual one, since the engine has to wait in vain for replies before it
  // gives up the sweep.
  ASSERT_TRUE(RunToCompletion(60000));
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);
  EXPECT_EQ(sink.Count(STATUS_IMPEDANCE_STEP_ABORTED), 1u);
  // The skip matters here as well: the stream holds the impedance step until it comes, so without
  // it the last 50 readings would never be sent.
  EXPECT_TRUE(UnitSkipped());
  EXPECT_TRUE(stream->Finished());
  EXPECT_EQ(Records(base).size(), 2u) << "the points measured before the analyser fell silent";
  const std::string dat = testsupport::TempDir::Read(base + ".dat");
  ASSERT_GT(dat.size(), 8u);
  EXPECT_EQ(I32(dat, static_cast<size_t>(I32(dat, dat.size() - 8)) + 24 + 384), 105) << "no reading lost";
}

TEST_F(FraE2eTest, PauseAndResumeMeasureThePointAgainUnderTheSameNumber) {
  DcImpedanceDc();
  // The second point's packets wait until the pause has been asked for: the
  // pause meets that point in flight however slow the machine, never a
  // sweep that has already ended.
  fra.HoldPacketsAfterMeasurements(1);
  const std::string base = dir / "pause";
  CreateRun(base);
  const std::vector<double> freqs = {1000, 500, 200, 100};
  ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep(freqs),
                                  fratest::Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}})),
            S_OK);
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK);
  // The second measure command has been received, but its packets are held back, so that point is
  // certainly unanswered when the pause is requested.
  ASSERT_TRUE(loop.RunUntil([&] { return fra.MeasureCommands() >= 2; }, 30000));
  // Created before the pause is requested, so the line that reports the pause cannot be missed.
  tracetest::TraceLines trace;
  // The pause is addressed to the unit's channel, not the analyser's; the sweep has to follow it.
  ASSERT_EQ(ctrl.ControlChannel(kExp, kUnit, 0, CHANNEL_CONTROL_PAUSE), S_OK);
  fra.ReleaseHeldPackets();
  // The pause takes hold once the measurement in flight has been answered,
  // however late that is on a loaded machine.
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        for (const auto& t : trace.Texts())
          if (t.find(" - Channel Paused") != std::string::npos) return true;
        return false;
      },
      30000));
  // Counted only once the pause has been reported, since commands may still be sent until then.
  // The 200 ms that follow are ten engine ticks of 20 ms.
  const size_t whilePaused = fra.MeasureCommands();
  loop.RunFor(200);
  EXPECT_EQ(fra.MeasureCommands(), whilePaused) << "nothing is measured while paused";
  ASSERT_EQ(ctrl.ControlChannel(kExp, kUnit, 0, CHANNEL_CONTROL_RESUME), S_OK);
  ASSERT_TRUE(RunToCompletion());
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);
  const auto si = MeasureCommands(fra);
  // Four points and one repeat make five commands, while the file still gets exactly four records.
  ASSERT_EQ(si.size(), freqs.size() + 1);
  bool repeated = false;
  for (size_t k = 1; k < si.size(); ++k) repeated |= si[k] == si[k - 1];
  EXPECT_TRUE(repeated) << "the interrupted point is measured again under its number";
  const auto records = Records(base);
  ASSERT_EQ(records.size(), freqs.size());
  for (size_t k = 0; k < records.size(); ++k) EXPECT_DOUBLE_EQ(records[k].frequency, freqs[k]);
}

TEST_F(FraE2eTest, TwoMultisineStepsWithTheSameWaveformsLoadThemOnce) {
  DcImpedanceDc(2);
  const std::string base = dir / "multisine";
  CreateRun(base);
  // All sixteen harmonic flags are set, but one decade up from 10 Hz ends at 100 Hz, so each step
  // records ten harmonics. Both steps are given the same options, which is what allows the
  // waveforms to be shared.
  auto options = fratest::Options({{IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(IMPEDANCE_WAVEFORM_MULTISINE)},
                                   {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, Variant::I4(IMPEDANCE_MEASUREMENT_MODE_FFT)},
                                   {IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED, Variant::Str(std::string(16, '1'))},
                                   {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I4(1)}});
  for (int16_t step : {1, 2})
    ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, step, kFra, 0, fratest::Sweep({10}), options), S_OK)
        << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK);
  ASSERT_TRUE(RunToCompletion());
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);
  size_t loads = 0;
  for (const auto& c : fra.Commands()) loads += c.rfind("MU", 0) == 0;
  EXPECT_EQ(loads, 1u);
  const auto records = Records(base);
  ASSERT_EQ(records.size(), 20u) << "harmonics 1-10 of each step";
  for (size_t k = 0; k < records.size(); ++k) {
    // Within a step the highest harmonic comes first: k = 0 gives 100 Hz, k = 9 gives 10 Hz, and k
    // = 10 starts the second step at 100 Hz again.
    EXPECT_DOUBLE_EQ(records[k].frequency, 10.0 * (10 - k % 10));
    // The steps were added as 1 and 2, counted from 0, and are recorded as 2 and 3.
    EXPECT_EQ(records[k].step, k < 10 ? 2 : 3);
    EXPECT_EQ(records[k].status & IMPEDANCE_RECORD_FFT, IMPEDANCE_RECORD_FFT);
    const std::complex<double> z = CellImpedance(records[k]), expected = fra.Cell().Impedance(records[k].frequency);
    EXPECT_NEAR(std::abs(z) / std::abs(expected), 1.0, 0.01);
  }
}

// The impedance passes name each state they act on (level 3), in the order
// the sweep walks them; waiting states and the range decision are not named.
struct StateTraceCase {
  const char* name;
  // Zero leaves the simulator's own amplitude in place.
  double currentAmplitude;  // amperes of the simulated cell's current
  bool automaticRange;
  std::vector<std::string> states;  // the state names the passes trace, in order
  std::vector<std::string> notes;   // further lines of the passes, each written at least once
};

// googletest finds this by argument-dependent lookup and shows the case's name in its messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const StateTraceCase& c, std::ostream* os) { *os << c.name; }

class ImpedanceStateTraceTest : public FraE2eTest, public ::testing::WithParamInterface<StateTraceCase> {};

TEST_P(ImpedanceStateTraceTest, EachStateActedOnIsTracedInTheOrderTheSweepWalksThem) {
  const StateTraceCase& c = GetParam();
  // The run's experiment and its thread write their level-3 lines.
  context->experiments = [](int32_t id, const std::string& fileName, const std::string& fileIdentifier, int32_t flags,
                            CGalvoraCtrl& control) -> std::unique_ptr<CExperiment> {
    // Called when CreateRun creates the experiment, which is why it is installed before that. The
    // levels are raised before the experiment is handed over, so the passes of the run are traced
    // from the first one.
    auto e = std::make_unique<CExperimentImpl>(id, fileName, fileIdentifier, flags, control);
    e->Trace().SetOutputLevel(3);
    // The worker thread is held weakly, so it is locked before use; if there is none, only the
    // experiment's own level is raised.
    if (auto t = e->WorkerThread().lock()) t->Trace().SetOutputLevel(3);
    return e;
  };
  DcImpedanceDc();
  if (c.currentAmplitude > 0) fra.SetCurrentAmplitude(c.currentAmplitude);
  tracetest::TraceLines trace;
  CreateRun(dir / "states");
  auto options = c.automaticRange
                     ? fratest::Options({{IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE, Variant::Bool(true)}})
                     : fratest::Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}});
  ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep({1000}), options), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK);
  ASSERT_TRUE(RunToCompletion());
  ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);

  const std::string prefix = "CExperiment::ImpedanceCheckState() ";
  std::vector<std::string> states;
  for (const auto& t : trace.Starting(prefix)) {
    // The next line cuts off the last character as the newline, so a line without one would lose
    // part of its state name.
    ASSERT_EQ(t.back(), '\n') << t;
    // For "CExperiment::ImpedanceCheckState() STOP\n" this leaves "STOP". The entry line has a
    // newline directly after the parentheses, so it does not match the prefix, which ends in a
    // space.
    const std::string name = t.substr(prefix.size(), t.size() - prefix.size() - 1);
    // Notes, exit lines and the details that follow STOPPED share the prefix but name no state.
    if (name.rfind("- ", 0) == 0 || name == "exit" || name.rfind("STOPPED - ", 0) == 0) continue;
    // A state that waits for time or a reply is acted on again on each
    // pass until it moves on: its name counts once.
    if (states.empty() || states.back() != name) states.push_back(name);
    if (name == "STOPPED") break;  // the unit's next step is no part of this sweep
  }
  EXPECT_EQ(states, c.states);
  for (const auto& note : c.notes) EXPECT_GE(trace.Count(note), 1u) << note;
  EXPECT_GE(trace.Count("CExperiment::ImpedanceCheckState()\n"), states.size()) << "every pass is traced on entry";
  // Equal counts show that each pass that was entered also wrote its exit line. The experiment has
  // been deleted by now, so no pass is still under way.
  EXPECT_EQ(trace.Count("CExperiment::ImpedanceCheckState()\n"), trace.Count("CExperiment::ImpedanceCheckState() exit\n"));
  EXPECT_GE(trace.Count("CExperimentThread::NewData()\n"), 1u) << "the replies reach the experiment's thread";
  // The exit line of this method has a space before its newline, and the text searched for has to
  // match it.
  EXPECT_EQ(trace.Count("CExperimentThread::NewData()\n"), trace.Count("CExperimentThread::NewData() exit \n"));
  EXPECT_TRUE(UnitSkipped());
}

// The expected lists must match exactly, so a state added to or renamed in the sweep has to be
// changed here too. Automatic ranging adds GETTING_DC before ACTIVE, and the range change puts
// CHANGE_RANGE and REDO_MEASUREMENT between two CHECKING_RANGE entries. The lambda turns the case
// name into the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, ImpedanceStateTraceTest,
    ::testing::Values(
        StateTraceCase{"OnePoint",
                       0,
                       false,
                       {"PRECALCULATING MULTISINE", "RESETTING FRA", "SETTING UP PSTAT", "STARTING", "ACTIVE",
                        "INITIALISED/MEASUREMENT_GOOD", "CHECKING_RANGE", "MEASUREMENT_DONE",
                        "INITIALISED/MEASUREMENT_GOOD", "STOP", "STOPPED"},
                       {}},
        // 1 A needs the unit's 4 A range: the point is measured again after
        // the range change; the range decision between is not named.
        StateTraceCase{"RangeChange",
                       1.0,
                       true,
                       {"PRECALCULATING MULTISINE", "RESETTING FRA", "SETTING UP PSTAT", "STARTING", "GETTING_DC",
                        "ACTIVE", "INITIALISED/MEASUREMENT_GOOD", "CHECKING_RANGE", "CHANGE_RANGE", "REDO_MEASUREMENT",
                        "CHECKING_RANGE", "MEASUREMENT_DONE", "INITIALISED/MEASUREMENT_GOOD", "STOP", "STOPPED"},
                       {"CChannel8140::ImpedanceCheckState() - Setting 7350 range: (2)\n",
                        "CChannel8140::ImpedanceCheckState() - Changing 7350 range: (1)\n"}}),
    [](const ::testing::TestParamInfo<StateTraceCase>& info) { return std::string(info.param.name); });

// Builds its own setup instead of using the fixture, because the analyser is reached over a
// simulated GPIB bus and not a socket. Everything from AddImpedanceStep on uses the same calls as
// the other tests.
TEST(FraOnGpibE2eTest, AnAnalyserOnAGpibBoardSweepsThroughTheSameInterface) {
  setenv("TZ", "UTC", 1);
  tzset();
  testsupport::TempDir dir;
  SimulatedUnit unit;
  gsim::AttachImpedanceHandling(unit);
  ASSERT_TRUE(unit.Start());
  ReadingShape shape;
  // Two words for each reading, with no auxiliary voltage linked, so each point gives one record:
  // three in all.
  shape.words = 2;
  auto stream = std::make_shared<ReadingStream>(2000.0);
  stream->Rate(7).Ranges(2, 3).Step(1).Readings(20, shape).Step(2).Readings(2, shape).Hold();
  stream->Step(3).Readings(20, shape).Complete();
  unit.SetReadingStream(1, stream);
  auto fra = std::make_shared<SimulatedFra>();
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  // The same 0 and 7 are given to CreateInstrument below, which is how the engine finds this
  // analyser on the bus.
  bus->AddFra(0, 7, fra);
  // Installed before the controller is created and declared outside its block, so the bus is in
  // place for the controller's whole life.
  platform::gpib::ScopedGpibBus installed{bus};
  SimpleHostLoop loop;
  Sink sink;
  {
    // The inner block destroys the controller while the sink, the loop, the bus and the unit still
    // exist.
    CGalvoraCtrl ctrl(std::shared_ptr<const EngineContext>(ShortTimings(1)));
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.CreateInstrument(kUnit, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, unit.Port()), S_OK);
    ASSERT_EQ(ctrl.CreateInstrument(kFra, 0, 7, INSTRUMENT_TYPE_3315, 0), S_OK) << ctrl.GetErrorDescription();
    const std::string base = dir / "gpib";
    ASSERT_EQ(ctrl.CreateExperiment(kExp, base, "Galvora", EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_FRA_FILE), S_OK);
    ASSERT_EQ(ctrl.AddChannelToExperiment(kExp, kUnit, 0), S_OK);
    ASSERT_EQ(ctrl.AddChannelToExperiment(kExp, kFra, 0), S_OK);
    ASSERT_EQ(ctrl.AddImpedanceStep(kExp, kUnit, 0, 1, kFra, 0, fratest::Sweep({1000, 100, 10}),
                                    fratest::Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}})),
              S_OK)
        << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.StartExperiment(kExp), S_OK);
    ASSERT_TRUE(loop.RunUntil([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 30000));
    ASSERT_EQ(ctrl.DeleteExperiment(kExp), S_OK);
    EXPECT_EQ(sink.Count(STATUS_IMPEDANCE_STEP_ABORTED), 0u);
    const auto records = FraFile(base + ".fra").records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_DOUBLE_EQ(records[2].frequency, 10.0);
    // There is no fixture TearDown here, so the transfer is ended by hand before the controller
    // goes out of scope.
    ctrl.AbortDataTransfer();
  }
}

}  // namespace
