/*
 * Builds the texts for the raw command window and the job queue from the hardware list and the
 * command path. InstrumentEntries pairs each named instrument with its number, analysers being
 * offset by 100. SendCommandText passes what comes back through ShownReply, which trims it and may
 * add the meaning of its code. FraQueueLines reads jobs through each analyser's own queue index,
 * so it moves that index and puts it back.
 */
#include "InstrumentTools.h"

#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/DbgTrace.h"
#include "shared/InstrumentCommand.h"
#include "shared/TextHelpers.h"
#include "shared/UnitCommands.h"

namespace linktools {

std::vector<std::pair<std::string, int16_t>> InstrumentEntries(SystemClass& sys) {
  std::vector<std::pair<std::string, int16_t>> entries;
  for (int16_t u = 0; u < SystemClass::kUnitSlots; ++u)
    if (!TrimString(sys.UnitAt(u).Name()).empty()) entries.emplace_back(sys.UnitAt(u).FullName(sys.CommsMode()), u);
  for (int16_t f = 0; f < SystemClass::kFraSlots; ++f)
    if (!TrimString(sys.FraAt(f).Name()).empty())
      entries.emplace_back(sys.FraAt(f).FullName(sys.CommsMode()), static_cast<int16_t>(f + 100));
  return entries;
}

std::string SendCommandText(platform::Ui& ui, CommandHost& commands, int16_t id, const std::string& command) {
  if (!instrumentRegistry(commands) || !commandEngine(commands))
    throw platform::AppError(91, "The communications ActiveX is not loaded");
  // The instrument has to exist in the engine before the send; a throw here leaves before any
  // command goes out.
  CreateInstrumentOnce(commands, id);
  std::string reply;
  std::string error = "noerror";
  if (!SendInstrumentCommand(commands, command, reply, id, &error)) {
    DbgBox("CHx failed");
    ui.MsgBox("The information could not be retrieved for this unit", platform::MsgButtons::OK,
                          platform::MsgIcon::Exclamation);
  }
  return ShownReply(ui, reply);
}

std::string ShownReply(platform::Ui& ui, std::string reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r' || reply.back() == ' ')) reply.pop_back();
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // "05" gets its code's text added, while "5" and "LAB01" come back only trimmed. The size test
  // comes first so that reply[1] exists.
  if (reply.size() < 2 || !digit(reply[0]) || !digit(reply[1])) return reply;
  std::string code = reply;
  return reply + "   (" + GetInstrumentErrorCodeText(ui, code) + ")";
}

std::vector<std::string> FraQueueLines(SystemClass& sys) {
  std::vector<std::string> lines;
  for (int f = 0; f < SystemClass::kFraSlots; ++f) {
    FraClass& fra = sys.FraAt(f);
    if (TrimString(fra.Name()).empty()) continue;
    const std::string name = "FRA " + std::to_string(f + 1);
    if (fra.NumberOfJobs() <= 0) {
      lines.push_back(name + "    *** No Jobs ***");
      continue;
    }
    // The job getters read the job at the queue index, so the loop has to move it. Without the
    // saved value the analyser would be left pointing at its last job.
    const int16_t keep = fra.JobQueueIndex();
    for (int16_t j = 0; j < fra.NumberOfJobs(); ++j) {
      fra.SetJobQueueIndex(j);
      // Slots, jobs, units and channels count from 0 inside: job 0 of slot 0 for unit 2, channel 0
      // reads "FRA 1 Job 1 : Unit 3, Chan 1".
      lines.push_back(name + " Job " + std::to_string(j + 1) + " : Unit " + std::to_string(fra.JobUnit() + 1) +
                      ", Chan " + std::to_string(fra.JobChannel() + 1));
    }
    fra.SetJobQueueIndex(keep);
  }
  return lines;
}

}  // namespace linktools
