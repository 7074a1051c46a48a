// The data files of ended runs that wait for the disk: kept by the control
// after their experiments are deleted, closed once the disk takes their
// blocks, dropped only by the user's word (one file: DropWaitingDataFile)
// or AbortDataTransfer (every file).
#include <algorithm>
#include <utility>

#include "control/interface/CGalvoraCtrl.h"

namespace gctl {

void CGalvoraCtrl::KeepWaitingDataFile(std::unique_ptr<CDataFile> file) {
  if (!file) return;
  // The file outlives the experiment that traced it: from here on it
  // traces through the control that keeps it.
  file->SetTrace([this](int level, const std::string& text) { trace_.Output(text, level); });
  const std::string path = file->Path();
  trace_.Printf(1, "CGalvoraCtrl::KeepWaitingDataFile() - %s waits for the disk: %llu readings kept\n",
                path.c_str(), static_cast<unsigned long long>(file->PendingReadings()));
  {
    std::lock_guard<std::mutex> g(waitingMutex_);
    waiting_.push_back(std::move(file));
  }
  // Posted, so that the host hears of it in order with the run's other
  // events, ahead of the run's end.
  windowHandle_->Post(MSG_DATA_FILE_WAITING, 0, STATUS_DATA_FILE_WAITING, std::make_shared<const std::string>(path));
}

std::vector<std::string> CGalvoraCtrl::WaitingDataFiles() const {
  std::lock_guard<std::mutex> g(waitingMutex_);
  std::vector<std::string> paths;
  for (const auto& f : waiting_) paths.push_back(f->Path());
  return paths;
}

bool CGalvoraCtrl::IsWaitingDataFile(const platform::FileIdentity& file) const {
  std::lock_guard<std::mutex> g(waitingMutex_);
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& f) { return f->Identity().SameAs(file); });
}

std::string CGalvoraCtrl::DataFileHolder(const std::string& path) const {
  // A name that leads to no file leads to none of the files written: a
  // file made there takes nothing away from them.
  const platform::FileIdentity file = platform::FileIdentity::OfPath(path);
  if (!file.known) return {};
  for (const auto& [id, exp] : experiments_)
    if (exp && exp->WritesDataFile(file))
      return "The data file " + path + " is being recorded by experiment " + std::to_string(id);
  if (IsWaitingDataFile(file))
    return "The data file " + path + " of an ended run still waits for the disk to have room for its readings";
  return {};
}

namespace {

// A new file of that name is refused for a file this engine holds
// (`held`, its refusal) and for one another program's engine writes or
// keeps for the disk: that file carries the mark of a file being written.
std::string RefusedForAnyProgram(std::string held, const std::string& path) {
  if (held.empty() && platform::MarkedBeingWritten(path))
    held = "The data file " + path + " is being recorded by a running experiment";
  return held;
}

}  // namespace

std::string CGalvoraCtrl::DataFilesHeld(const std::string& fileName, int32_t flags) const {
  const std::string dat = fileName + ".dat";
  std::string held = RefusedForAnyProgram(DataFileHolder(dat), dat);
  if (!held.empty()) return held;
  // The .fra file is made only for an experiment that asks for it; the
  // name of one waiting for the disk is never taken, asked for or not.
  const std::string fra = fileName + ".fra";
  if (flags & EXPERIMENT_FLAGS_FRA_FILE) return RefusedForAnyProgram(DataFileHolder(fra), fra);
  if (IsWaitingDataFile(platform::FileIdentity::OfPath(fra)))
    return "The data file " + fra + " of an ended run still waits for the disk to have room for its readings";
  return {};
}

HRESULT CGalvoraCtrl::DataFileInUse(const std::string& path, bool* inUse) {
  if (inUse) *inUse = !DataFileHolder(path).empty();
  return S_OK;
}

void CGalvoraCtrl::AnnounceWaitingDataFile(const std::string& path) {
  uint64_t readings = 0;
  {
    std::lock_guard<std::mutex> g(waitingMutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& f) { return f->Path() == path; });
    // Written or dropped meanwhile: the host has heard that instead.
    if (it == waiting_.end()) return;
    readings = (*it)->PendingReadings();
  }
  Fire([&](IGalvoraCtrlEvents& s) { s.DataFileWaiting(path, STATUS_DATA_FILE_WAITING, readings); });
}

void CGalvoraCtrl::CloseWaitingDataFiles() {
  std::vector<std::unique_ptr<CDataFile>> closed;
  // Files whose name was removed or replaced, or that were cut short, from
  // outside while they wait: what is kept for them no longer makes a file
  // of that name whole.
  struct Lost {
    std::string path;
    CDataFile::NameState name;
    uint64_t readings;
  };
  std::vector<Lost> lost;
  {
    std::lock_guard<std::mutex> g(waitingMutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      const CDataFile::NameState name = (*it)->NameLossToTell();
      if (name != CDataFile::NameState::Named)
        lost.push_back({(*it)->Path(), name, (*it)->PendingReadings()});
      if ((*it)->Close() == datapath::kFalse) {
        ++it;
        continue;
      }
      closed.push_back(std::move(*it));
      it = waiting_.erase(it);
    }
  }
  for (const Lost& l : lost) {
    trace_.Printf(1, "CGalvoraCtrl::CloseWaitingDataFiles() - %s was %s while it waits for the disk\n", l.path.c_str(),
                  DataFileLossText(l.name));
    const int32_t code = DataFileLossStatus(l.name);
    Fire([&](IGalvoraCtrlEvents& s) { s.DataFileWaiting(l.path, code, l.readings); });
  }
  for (const auto& f : closed) {
    // Written means complete: every kept block and the summary after them
    // are in the file. One closed otherwise is told as left without it.
    if (!f->ErrorText().empty()) trace_.Printf(1, "CGalvoraCtrl::CloseWaitingDataFiles() - %s\n", f->ErrorText().c_str());
    // A file no longer at its name was written where no one can open it
    // under that name, and a file cut short holds a gap: its loss was told,
    // never a success.
    if (f->CheckName() != CDataFile::NameState::Named) {
      trace_.Printf(1, "CGalvoraCtrl::CloseWaitingDataFiles() - %s: written into the file that no longer has that name\n",
                    f->Path().c_str());
      continue;
    }
    trace_.Printf(1, "CGalvoraCtrl::CloseWaitingDataFiles() - %s: %s\n", f->Path().c_str(),
                  f->Complete() ? "the kept blocks and the summary are written" : "closed without its summary");
    const int32_t code = f->Complete() ? STATUS_DATA_FILE_WRITE_RESUMED : STATUS_DATA_FILE_FULL;
    Fire([&](IGalvoraCtrlEvents& s) { s.DataFileWaiting(f->Path(), code, f->DroppedReadings()); });
  }
}

void CGalvoraCtrl::DropWaitingDataFiles() {
  std::vector<std::unique_ptr<CDataFile>> dropped;
  {
    std::lock_guard<std::mutex> g(waitingMutex_);
    dropped.swap(waiting_);
  }
  for (auto& f : dropped) DropWaiting(std::move(f));
}

void CGalvoraCtrl::DropWaiting(std::unique_ptr<CDataFile> file) {
  // The disk may have room by now: what it takes is not dropped.
  const int32_t closed = file->Close();
  uint64_t readings = 0;
  if (closed == datapath::kFalse) {
    readings = file->PendingReadings();
    file->Drop();
  }
  trace_.Printf(1, "CGalvoraCtrl::DropWaiting() - %s: %llu readings kept for it are dropped\n", file->Path().c_str(),
                static_cast<unsigned long long>(readings));
  // A file lost from outside is told as lost, once, never as written.
  if (const CDataFile::NameState name = file->NameLossToTell(); name != CDataFile::NameState::Named) {
    Fire([&](IGalvoraCtrlEvents& s) { s.DataFileWaiting(file->Path(), DataFileLossStatus(name), readings); });
    return;
  }
  if (file->CheckName() != CDataFile::NameState::Named) return;
  const int32_t code = file->Complete() ? STATUS_DATA_FILE_WRITE_RESUMED : STATUS_DATA_FILE_FULL;
  Fire([&](IGalvoraCtrlEvents& s) { s.DataFileWaiting(file->Path(), code, readings); });
}

bool CGalvoraCtrl::DropOneWaitingDataFile(const std::string& path) {
  std::unique_ptr<CDataFile> file;
  {
    std::lock_guard<std::mutex> g(waitingMutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& f) { return f->Path() == path; });
    if (it == waiting_.end()) return false;
    file = std::move(*it);
    waiting_.erase(it);
  }
  DropWaiting(std::move(file));
  return true;
}

}  // namespace gctl
