#pragma once
// The check every run passes before it maps or books anything: the
// experiment against the hardware list (units found by unique id, channels
// free), against the instruments themselves (created in the engine,
// identified, option cards and firmware read), safety limits, and the
// names of the data files the run will record into.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/MsgBoxTypes.h"

class DataFolder;
class RunControl;

namespace datafiles {
struct DataFileHooks;
}

namespace platform {
class Ui;
}
class frmExpRunning;
class ExperimentClass;

// Runs the whole check for the run's experiment, whose maps (Maps()) the
// start has built. True when the start may go on; every refusal has been
// reported to the user before it returns.
bool ValidateExperiment(frmExpRunning& run);

// The start's last check before the run's files are made, asked again
// after every wait of the start: the channels are still free, and no file
// of the run (its .dat, and its .fra when it writes one) is recorded into
// by another run or program, read-only, or a name that is no plain file.
// Each refusal is told as the check tells it. True when the files may be
// made.
bool CheckBeforeRunFiles(frmExpRunning& run);

namespace run {

// Handles of GPIB boards 0-3 opened by a validation (0: not opened), one
// set per session. A board opened once stays open for the program's life.
struct GpibBoards {
  std::array<int16_t, 4> GpibBoardHandles{};
};

// ---- Replies of the unit --------------------------------------------------

// The major firmware version in the data of a "VN;" reply (the reply from
// its fourth character on): the decimal number from the data's 13th
// character up to its first "."; nothing when the data is shorter, holds
// no "." there or the text is not a number.
std::optional<int> FirmwareMajorVersion(const std::string& data);

// The hardware flags of a whole "HW;" reply: the decimal number from its
// sixth character on; nothing when the reply is shorter or not a number.
std::optional<int> HardwareFlags(const std::string& reply);

// ---- Option cards -----------------------------------------------------------

struct CardBox {
  platform::MsgIcon icon = platform::MsgIcon::None;
  std::string text{};
  bool operator==(const CardBox&) const = default;
};

struct OptionCardCheck {
  int16_t optionCard = 0;            // the code the unit's record keeps
  std::vector<std::string> traces{};  // diagnostics lines, in order
  std::vector<CardBox> boxes{};       // message boxes, in order
};

// Compares the option cards recorded for a unit with the hardware flags it
// reports (bit 0 the temperature card, bits 3-5 the number of voltage
// cards). A code is only ever lowered to one with fewer voltage channels.
OptionCardCheck ReconcileOptionCards(int16_t optionCard, int flags, const std::string& name, int16_t card,
                                     int16_t address);

// ---- Data files -------------------------------------------------------------

// What the data-file step needs to know besides the experiment.
struct DataFileContext {
  bool seqFileNaming = false;
  bool warnOverwrite = true;
  bool calibrationRun = false;
  // The data file used last in the project (project-relative or absolute).
  std::string dataDefaultFileName{};
  // The data folder and the options' folder for its first choice, used when
  // neither the files nor the project name a folder.
  DataFolder* dataFolder = nullptr;
  std::string dataFolderOption{};
  // True when a running experiment records into the file (a full path:
  // each file this run writes is asked about by its own name).
  std::function<bool(const std::string& path)> recordedByRun{};
  // Whether the experiment's file can hold a name chosen in the save
  // dialog as it is; a name it cannot hold is refused there, saying why,
  // and the dialog is shown again. None: every name is taken.
  std::function<bool(const std::string& path)> storable{};
  // Writes the experiment file again after a choice in the save dialog.
  std::function<void()> saveExperiment{};
  // The prompt port of the overwrite question, the save dialog and the
  // refusals.
  std::function<platform::Ui&()> ui{};
  // The run's impedance data file: none, the .dat's name with ".fra" (as
  // the engine makes it), or the experiment's FraFile (as the program
  // makes it in GPIB mode; after a choice in the save dialog it lies
  // beside the .dat too). Whatever protects the .dat protects it: it is
  // refused, asked about and reused as the .dat is.
  enum class FraFile { None, BesideDataFile, ExperimentFraFile };
  FraFile fraFile = FraFile::None;
};

// What the step leaves.
struct DataFileOutcome {
  bool ok = false;
  // The project's DataDefaultFileName after a choice in the save dialog.
  std::optional<std::string> chosen{};
};

// Settles the names of the run's data files (DataFile and FraFile of the
// experiment): sequential numbering, the overwrite question, or the save
// dialog. The data file is the stored or chosen name's .dat (RunDatFile),
// the one the engine records into. The question names every file of the
// run that exists. A file a
// running experiment records into, a read-only file or a name that is no
// plain file is never offered for overwrite nor reused, for either file
// of the run: the save dialog follows. What the question may have changed
// is checked again once it is answered.
DataFileOutcome SettleDataFiles(ExperimentClass& experiment, const DataFileContext& context);

// Whether a file of the run under the experiment's names (as the data-file
// step settled them) may not be made now: refused as that step refuses it,
// the user told why. The start asks it again right before it makes them.
bool RunFilesRefused(ExperimentClass& experiment, const DataFileContext& context);

// Whether a run other than the one in `ownSlot` records into the file
// `path` (a full path, the .dat or the .fra of a run): a run starting or
// running (the run owner `runs`), or a file the engine writes or keeps
// waiting for the disk (the hooks' engine answer; none: the run owner
// only). Decided by the files themselves, whatever spelling names them.
bool RecordedByAnotherRun(const RunControl& runs, const datafiles::DataFileHooks* hooks, int ownSlot,
                          const std::string& path);

// The stem of a run's sequential names: the experiment file's name without
// its own extension (ExperimentFileBase): "Sweep v1.2.exp" gives
// "Sweep v1.2", never the "Sweep v1" of another experiment's runs.
std::string SequentialStem(const std::string& experimentFile);
// The n-th sequential name: folder, "/", stem, "_", n with at least three
// digits, ".", ext.
std::string SequentialName(const std::string& folder, const std::string& stem, int n, const std::string& ext);

}  // namespace run
