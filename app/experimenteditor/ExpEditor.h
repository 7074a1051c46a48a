#pragma once
// The experiment editor's model: the experiment being edited, its unsaved
// flag, the form's comment and data-file fields, the hardware tree's rows,
// the Edit captions, validation, Save and Save As, loading and closing.
// The window (frmExp) shows this state and forwards its controls here.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "experiment/Exp.h"
#include "platform/Signal.h"
#include "shared/PromptOptions.h"

class ProjectClass;
class ProjectWindows;
class SystemClass;
namespace platform {
class Clock;
class Ui;
}  // namespace platform

namespace expedit {

// One node of the hardware tree. Keys: "pc"; "btu"uu; "btu"uu"mch"cc;
// "btu"uu"mch"cc"sch"; "btu"uu"opt"tt; "btu"uu"opv"vv; "fra"nn; "tmp"nn;
// "boo"nn (two-digit slot numbers from 0).
struct TreeRow {
  std::string key;
  std::string parentKey;  // empty for the root
  std::string text;
  std::string icon;       // "pc", "btu", "main", "mainoff", "sched", "optionv", "optiont", "fra", "tmp", "boo"
};

inline constexpr const char* kNoHardwareText = "No hardware found, double-click here to add hardware";

// The tree of the experiment's hardware, parents before children, siblings
// in display order. A chamber controller or booster assigned to the whole
// system or unit is left out and its message shown on `ui`. Units and analysers
// are named in the form of the hardware list's communication mode.
std::vector<TreeRow> BuildTreeRows(platform::Ui& ui, ExperimentClass& exp, int16_t commsMode);

// Caption of the Edit button for the selected node's key.
std::string EditCaption(const std::string& key);

// Unit and channel slot of a "btu" key (characters 4-5 and 9-10); -1 when
// the key holds none.
int KeyUnit(const std::string& key);
int KeyChannel(const std::string& key);

// The impedance data file that belongs with a data file: the data file cut
// at the last "." of its file name, plus ".fra".
std::string FraFileFor(const std::string& dataFile);

// A data file whose extension is "fra" in any case would share its name
// with its own impedance file.
bool HasFraExtension(const std::string& fileName);

// What Save As would name the files.
struct SaveProposal {
  std::string expFile;
  std::string dataFile;  // the data file after the save
  std::string fraFile;
};

// Invalid fields after a refused validation (shown yellow).
struct Invalid {
  bool comment = false;
  bool dataFile = false;
};

// Run whenever an experiment editor has closed (saved or discarded); the
// getting-started guide fills it to tick its experiment step.
std::function<void()>& EditorClosedHook();

// What the editor uses of the program around it, handed in by whoever makes
// it: the hardware list it copies and compares equipment with, the project
// its files are filed in (its last files start the dialogs), the project
// window refreshed once an experiment is filed, the prompt options, and the
// prompt port its questions, messages and file dialogs go to.
struct ExpEditorContext {
  platform::Ui& ui;
  // The clock an experiment's save is dated with.
  std::function<platform::Clock&()> clock;
  SystemClass& system;
  ProjectClass& project;
  ProjectWindows& windows;
  const PromptOptionsType& prompts;
  // The data folder, where a file dialog starts when nothing nearer is known.
  std::function<std::string()> dataFolder;
};

class ExpEditor {
 public:
  explicit ExpEditor(ExpEditorContext context);

  ExperimentClass& Experiment() { return *experiment_; }
  const ExpEditorContext& Context() const { return context_; }

  // ---- state --------------------------------------------------------------------
  // Changes not saved to the file; the editor window's Close button
  // follows it (Changed()).
  platform::Watched<bool> UnsavedChanges = false;
  std::string LastEditedKey;
  bool DragCopy = false;
  std::string Caption = "Experiment Editor";
  Invalid invalid;

  const std::string& Comment() const { return comment_; }
  const std::string& DataFile() const { return dataFile_; }
  const std::string& FraFile() const { return fraFile_; }

  // A new experiment: defaults, a copy of every item of the hardware list
  // with every main channel switched off; counts as saved.
  void SetDefaults();
  void AddAllSystemHardware();

  // Opens an experiment file: loads it, brings its hardware into line
  // with the list, clears file names whose folder is gone and switches off
  // channels whose schedule is missing (each repair marks it unsaved).
  // False when the file could not be read.
  bool AutoLoadFile(const std::string& sFilename);

  // Every change of the comment text is an edit.
  void SetComment(const std::string& text);
  // The data-file button: asks for a data file; marks unsaved even when
  // cancelled or refused.
  void ChooseDataFile();
  // Sets the data file as the button would after a chosen name; false and
  // the message when the name is refused.
  bool SetChosenDataFile(const std::string& chosen);

  // The checks before a write; messages for each failed one.
  bool ValidEntries();
  // Writes to the last save location, or Save As for a new experiment.
  void SaveExp();
  // Proposes, asks for the file and writes; every change is applied only
  // when the file was written.
  void SaveAs();
  SaveProposal ProposeNames() const;

  // Closing: asks to save when unsaved; false keeps the window open.
  bool QueryClose();

  // Update Hardware: offers to add each item of the hardware list whose id
  // no item of the experiment holds (into its own slot when that is free)
  // and to remove each item whose id the list lacks, then brings the rest
  // into line with the list. Changes mark the editor unsaved.
  void UpdateHardware();

  // Copy Channel: the source channel's settings into every target (unit
  // and channel slots). The source is copied once before any target is
  // written, so a target that is the source keeps its values.
  struct ChannelRef {
    int unit = 0;
    int channel = 0;
  };
  void CopyChannel(ChannelRef source, const std::vector<ChannelRef>& targets);
  // Every main channel of the named units, with its list text
  // ("Unit - Card 0, Address 1   Main Channel : 3").
  std::vector<std::pair<ChannelRef, std::string>> CopyChoices();

  // Delete on a schedule node: the channel is switched off, its schedule
  // name kept. True when something changed.
  bool DeleteKey(const std::string& key);
  // Drop of a schedule node on a channel that is not configured: moves
  // (or with DragCopy copies) the channel settings. True when done.
  bool CanDrop(const std::string& sourceKey, const std::string& targetKey);
  bool Drop(const std::string& sourceKey, const std::string& targetKey);

 private:
  void Stamp();
  bool WriteTo(const std::string& path);
  ExpEditorContext context_;
  std::unique_ptr<ExperimentClass> experiment_;
  std::string comment_;
  std::string dataFile_;
  std::string fraFile_;
};

}  // namespace expedit
