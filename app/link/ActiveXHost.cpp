/*
 * Owns the communications control and turns its result codes into exceptions. Load creates the
 * object and finds its interface, and Attach hands it the host loop and subscribes events_. The
 * calls then go through ctrl_ and Check, which throws when the control reports a failure. Without
 * a control they throw error 91, except DoAbortDataTransfer and DataFileInUse, which return false.
 */
#include "ActiveXHost.h"

#include <vector>

#include "platform/Com.h"
#include "platform/ErrorReport.h"
#include "shared/DbgTrace.h"
#include "platform/ProgramEnd.h"

ActiveXHost::ActiveXHost() = default;

ActiveXHost::~ActiveXHost() {
  const platform::InDestructor inDestructor;
  // The subscription must end while the control still exists, because the control was given the
  // address of events_, a member about to be destroyed. A zero cookie means there is nothing to
  // cancel.
  if (ctrl_ && cookie_) ctrl_->Unadvise(cookie_);
  ctrl_ = nullptr;
  object_.reset();
  support_.reset();
}

// Creation failure throws 429 and a missing interface 430. Both are checked before a member is
// assigned, so a throw there leaves the host as it was.
void ActiveXHost::Load(gctl::HostLoop& loop) {
  std::string why;
  auto obj = platform::CreateObject(gctl::kProgId, &why);
  if (!obj) throw platform::AppError(429, "ActiveX component can't create object: " + why);
  auto* ctrl = static_cast<gctl::IGalvoraCtrl*>(obj->QueryInterface(gctl::IGalvoraCtrl::kInterfaceName));
  if (!ctrl) throw platform::AppError(430, "Class does not support Automation or does not support expected interface");
  // Keeps the object alive after Load returns; ctrl is a bare pointer to it and owns nothing.
  object_ = std::move(obj);
  Attach(*ctrl, loop);
  std::string supportWhy;
  // The support control is optional: if it cannot be created the reason is reported and Load still
  // succeeds.
  support_ = platform::CreateObject("GalvoraSupport.GalvoraSupport", &supportWhy);
  if (!support_) DbgBox("The support control could not be created : " + supportWhy);
}

// Takes no ownership, so the caller must keep both the control and the loop alive while they are
// in use. The cookie is kept for the destructor's Unadvise.
void ActiveXHost::Attach(gctl::IGalvoraCtrl& ctrl, gctl::HostLoop& loop) {
  ctrl_ = &ctrl;
  ctrl_->SetHostLoop(&loop);
  cookie_ = ctrl_->Advise(&events_);
}

// Prefers the control's own description and falls back on the call's name, as in "GetVersion
// failed". The failing result code becomes the error number.
void ActiveXHost::Check(gctl::HRESULT hr, const char* what) {
  if (gctl::SUCCEEDED(hr)) return;
  std::string text = ctrl_ ? ctrl_->GetErrorDescription() : std::string();
  if (text.empty()) text = std::string(what) + " failed";
  throw platform::AppError(static_cast<int>(hr), text);
}

std::string ActiveXHost::GetVersion() {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  std::string v;
  Check(ctrl_->GetVersion(&v), "GetVersion");
  return v;
}

void ActiveXHost::SetNewReadingInterval(int16_t ms) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  Check(ctrl_->put_NewReadingInterval(ms), "NewReadingInterval");
}

// Bypasses Check so that a failure is reported and returned as false instead of thrown; callers
// have to look at the result.
bool ActiveXHost::DoAbortDataTransfer() {
  std::string why;
  if (!ctrl_) {
    why = "The communications ActiveX is not loaded";
  } else if (gctl::HRESULT hr = ctrl_->AbortDataTransfer(); !gctl::SUCCEEDED(hr)) {
    why = ctrl_->GetErrorDescription();
    if (why.empty()) why = "AbortDataTransfer failed";
  } else {
    return true;
  }
  DbgBox("DoAbortDataTransfer Error : " + why);
  return false;
}

void ActiveXHost::CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t type, int32_t port) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  Check(ctrl_->CreateInstrument(id, board, address, type, port), "CreateInstrument");
}

// The returned id is the one to pass to GetCommandResponse for the answer to these commands.
int32_t ActiveXHost::SendCommand(int16_t id, const std::string& commands) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  int32_t commandId = 0;
  Check(ctrl_->SendCommand(id, commands, &commandId), "SendCommand");
  return commandId;
}

// Two results are kept apart here: a failed call throws, while the command's own status is
// returned for the caller to judge.
int32_t ActiveXHost::GetCommandResponse(int32_t commandId, std::string& response) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  int32_t status = 0;
  Check(ctrl_->GetCommandResponse(commandId, &response, &status), "GetCommandResponse");
  return status;
}

void ActiveXHost::DeleteInstrument(int16_t id) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  Check(ctrl_->DeleteInstrument(id), "DeleteInstrument");
}

void ActiveXHost::SetInstrumentAddress(int16_t id, int32_t address, int32_t subnetMask, int32_t gateway,
                                       int32_t port) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  Check(ctrl_->SetInstrumentAddress(id, address, subnetMask, gateway, port), "SetInstrumentAddress");
}

void ActiveXHost::ControlChannel(int16_t experimentId, int16_t id, int16_t channel, int32_t controlCode) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  Check(ctrl_->ControlChannel(experimentId, id, channel, controlCode), "ControlChannel");
}

void ActiveXHost::DropWaitingDataFile(const std::string& fileName) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  Check(ctrl_->DropWaitingDataFile(fileName), "DropWaitingDataFile");
}

// With no control loaded the answer is false, not an error, but a failing call still throws.
bool ActiveXHost::DataFileInUse(const std::string& path) {
  if (!ctrl_) return false;
  bool inUse = false;
  Check(ctrl_->DataFileInUse(path, &inUse), "DataFileInUse");
  return inUse;
}

// An item without a text form becomes an empty string, so the positions in the list still match
// the control's array. A reply that is not an array gives an empty list.
std::vector<std::string> ActiveXHost::GetInstrumentInfo(int16_t id) {
  if (!ctrl_) throw platform::AppError(91, "The communications ActiveX is not loaded");
  gctl::Variant info;
  Check(ctrl_->GetInstrumentInfo(id, &info), "GetInstrumentInfo");
  std::vector<std::string> texts;
  if (!info.IsArray()) return texts;
  for (const gctl::Variant& item : info.Items()) texts.push_back(item.ToStr().value_or(std::string()));
  return texts;
}
