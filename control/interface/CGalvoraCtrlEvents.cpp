// The control window's handlers: the engine's messages become the host's
// events, on the host's thread.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/interface/CGalvoraCtrl.h"

namespace gctl {
namespace {

// The host's text of an FRA reply packet: "00:" for success, otherwise the
// error code and the packet's message. A packet that is no command reply
// leaves the text as it was.
void FraReplyText(const std::string& reply, std::string& text) {
  // The packet is read from a zeroed 32-byte copy, so a short reply reads as zeros past its end
  // and a longer one is cut off. An empty reply gives word 0 and is passed over below.
  unsigned char pkt[32] = {};
  std::memcpy(pkt, reply.data(), std::min<size_t>(reply.size(), sizeof pkt));
  // The first four bytes form the word with the lowest byte first, whatever the machine's byte
  // order: 6B 00 01 00 gives 0x0001006B.
  uint32_t word = uint32_t(pkt[0]) | (uint32_t(pkt[1]) << 8) | (uint32_t(pkt[2]) << 16) | (uint32_t(pkt[3]) << 24);
  if ((word >> 16) != 1) return;
  if (word == 0x0001006B) {
    text = "00:";
    return;
  }
  int code = static_cast<int>(word & 0xFF);
  // Codes from 100 up are moved down by 70, so 105 is shown as "35:", while 99 stays "99:".
  if (code >= 100) code -= 70;
  // The message fills bytes 8 to 31, the rest of the buffer. It needs no closing zero, since
  // strnlen stops after 24 bytes.
  std::string msg(reinterpret_cast<const char*>(pkt + 8), strnlen(reinterpret_cast<const char*>(pkt + 8), 24));
  char buf[512];
  std::snprintf(buf, sizeof buf, "%02i:%s", code, msg.c_str());
  text = buf;
}

}  // namespace

// For channel events wParam packs the ids by byte: 0x00020103 is instrument 2, channel 1,
// experiment 3. MSG_COMMAND_DONE instead carries the bare instrument id there, so inst and chan
// mean nothing for it. Messages that need a payload are ignored when data is null.
void CGalvoraCtrl::OnWindowMessage(uint32_t msg, uint32_t wParam, int64_t lParam, const void* data) {
  const int16_t inst = static_cast<int16_t>((wParam >> 16) & 0xFF);
  const int16_t chan = static_cast<int16_t>((wParam >> 8) & 0xFF);
  try {
    switch (msg) {
      case MSG_COMMAND_DONE:
        OnCommandDone(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        break;
      case MSG_STATUS_CHANGE:
        OnStatusChange(wParam, lParam);
        break;
      case MSG_STEP_CHANGE:
        if (data) {
          SChannel7350Step step = *static_cast<const SChannel7350Step*>(data);
          Fire([&](IGalvoraCtrlEvents& s) {
            s.StepNumberChange(inst, chan, step.scheduleRepeat, static_cast<int16_t>(step.stepNumber), step.stepRepeat);
          });
        }
        break;
      case MSG_CHANNEL_PAUSE:
      case MSG_CHANNEL_RESUME: {
        // The time stamp travels as the bit pattern of a float in the low 32 bits of lParam, so it
        // is copied bit for bit; a numeric cast would give another value. 0x3F800000 reads as 1.0.
        uint32_t bits = static_cast<uint32_t>(lParam);
        float ts;
        std::memcpy(&ts, &bits, sizeof ts);
        if (msg == MSG_CHANNEL_PAUSE) Fire([&](IGalvoraCtrlEvents& s) { s.ChannelPause(inst, chan, ts); });
        else Fire([&](IGalvoraCtrlEvents& s) { s.ChannelResume(inst, chan, ts); });
        break;
      }
      case MSG_VOLTAGE_RANGE:
        Fire([&](IGalvoraCtrlEvents& s) { s.VoltageRangeChange(inst, chan, static_cast<int16_t>(lParam)); });
        break;
      case MSG_CURRENT_RANGE:
        Fire([&](IGalvoraCtrlEvents& s) { s.CurrentRangeChange(inst, chan, static_cast<int16_t>(lParam)); });
        break;
      case MSG_DATA_FILE_WAITING:
        // The message carries only the path, so the file is looked up again and nothing is
        // announced if it has left the list.
        if (data) AnnounceWaitingDataFile(*static_cast<const std::string*>(data));
        break;
      case MSG_READINGS_MISFILED:
        if (data) {
          const ReadingsSpan span = *static_cast<const ReadingsSpan*>(data);
          const int16_t exp = static_cast<int16_t>(wParam & 0xFF);
          Fire([&](IGalvoraCtrlEvents& s) { s.ReadingsMayBeMisfiled(inst, chan, exp, span.fromMs, span.toMs); });
        }
        break;
      case MSG_SAFETY_LIMIT:
        Fire([&](IGalvoraCtrlEvents& s) { s.SafetyLimitExceeded(inst, chan, static_cast<int16_t>(lParam)); });
        break;
      default:
        break;
    }
  } catch (...) {
    trace_.Output("CGalvoraCtrl::OnWindowMessage() - exception caught\n", 1);
  }
}

void CGalvoraCtrl::OnStatusChange(uint32_t eventWord, int64_t code) {
  const int16_t inst = static_cast<int16_t>((eventWord >> 16) & 0xFF);
  const int16_t chan = static_cast<int16_t>((eventWord >> 8) & 0xFF);
  const int16_t exp = static_cast<int16_t>(eventWord & 0xFF);
  const int32_t c = static_cast<int32_t>(code);
  Fire([&](IGalvoraCtrlEvents& s) { s.StatusChange(inst, chan, exp, c); });
  if (c == STATUS_EMERGENCY_STOP_INDICATOR) {
    // The stop ends every experiment: each one the unit's event did not
    // name is reported too, before it is destroyed.
    std::vector<int16_t> others;
    // The ids are gathered before any further event fires, because a sink may change the
    // experiments while it is called, which would upset a walk over the map. With experiments 1, 2
    // and 3 and an event naming 2, sinks then hear of 1 and 3.
    for (const auto& [id, e] : experiments_)
      if (id != exp) others.push_back(static_cast<int16_t>(id));
    for (int16_t id : others) Fire([&](IGalvoraCtrlEvents& s) { s.StatusChange(inst, chan, id, c); });
    // The data files of ended runs that wait for the disk are no part of
    // the stop: they keep their readings.
    AbortForEmergencyStop();
  }
}

void CGalvoraCtrl::OnCommandDone(int32_t instrumentID, int32_t commandID) {
  auto inst = GetInstrument(instrumentID);
  if (!inst) return;
  // An entry that has left the list ends the handling here, as there is nowhere to store the
  // outcome.
  auto entry = commandStatus_.begin();
  while (entry != commandStatus_.end() && entry->commandID != commandID) ++entry;
  if (entry == commandStatus_.end()) return;
  CCommand copy;
  if (FAILED(inst->GetCommand(commandID, &copy))) return;
  std::string text;
  const auto& replies = copy.Responses();
  switch (inst->Type()) {
    case INSTRUMENT_TYPE_7350:
      // The first reply that is neither empty nor "00:" is kept: "00:", "05:x", "07:y" gives
      // "05:x". Plain success remains only when no reply says otherwise.
      for (const auto& r : replies)
        if (text.empty() || text == "00:") text = r;
      break;
    case INSTRUMENT_TYPE_3315:
      for (const auto& r : replies) {
        if (!(text.empty() || text == "00:")) break;
        FraReplyText(r, text);
      }
      break;
    default:
      for (const auto& r : replies) text += r;
      break;
  }
  entry->response = text;
  entry->status = copy.Status();
  // The entry is filled before this event fires and not touched after it, since a sink may issue
  // calls that change the list.
  if (copy.Status() == COMMAND_STATUS_FAILED)
    OnStatusChange(MakeEventWord(inst->Type(), instrumentID, 0, kNoId), STATUS_INSTRUMENT_COMMAND_FAILED);
  if (copy.IsFinished()) inst->RemoveCommand(commandID);
}

void CGalvoraCtrl::CollectReadings() {
  std::vector<std::shared_ptr<CInstrument>> list;
  {
    // The lock covers only the copying of the pointers. The shared pointers keep each instrument
    // alive while it is read and the event is fired without the lock.
    std::lock_guard<std::mutex> g(instrumentsMutex_);
    for (auto& [id, inst] : instruments_) list.push_back(inst);
  }
  Reading buffer[kReadingsPerTick];
  Variant arr;
  uint32_t total = 0;
  for (auto& inst : list) {
    uint32_t available = kReadingsPerTick;
    inst->GetRealtimeData(buffer, available);
    // GetRealtimeData takes the room in the buffer and leaves in available the places it did not
    // use, so the difference is the number of readings.
    uint32_t n = kReadingsPerTick - available;
    if (n == 0) continue;
    // The array has two rows, key and value, with one column per reading. If the first instrument
    // gives 3 readings and the next 2, they fill columns 0 to 2 and 3 to 4.
    if (total == 0) arr = Variant::MakeArray({ArrayBound{0, 2}, ArrayBound{0, n}});
    else if (!arr.GrowLast(n)) break;
    for (uint32_t i = 0; i < n; ++i) {
      *arr.At({0, static_cast<int32_t>(total + i)}) = Variant::I4(static_cast<int32_t>(buffer[i].key));
      *arr.At({1, static_cast<int32_t>(total + i)}) = Variant::R8(buffer[i].value);
    }
    total += n;
  }
  // A tick without readings fires no event, but the waiting data files are still tried.
  if (total > 0) Fire([&](IGalvoraCtrlEvents& s) { s.NewReadings(arr); });
  CloseWaitingDataFiles();
}

}  // namespace gctl
