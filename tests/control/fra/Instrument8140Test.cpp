// The FRA option's side of the command queue: how a command goes out, which
// command a packet answers, and what the information replies store.
#include <gtest/gtest.h>

#include "FraRig.h"
#include "control/instruments/CInstrument7350.h"

using namespace gctl;
using fratest::TestFra;

namespace {

// A set command gets DT and its id appended, so that the instrument's reply can name it. Queries
// (?), immediate commands (!) and the text ending in an SI command go out without the stamp. A
// closing semicolon is not doubled: "fr1000" and "fr1000;" both give "FR1000;DT17".
TEST(Instrument8140, CommandsAreUpperCasedAndSetCommandsStamped) {
  struct Case {
    const char* text;
    int32_t id;
    const char* sent;
  } cases[] = {
      {"fr1000", 17, "FR1000;DT17"},
      {"fr1000;", 17, "FR1000;DT17"},
      {"id?", 3, "ID?"},
      {"bk!", 4, "BK!"},
      {"va0.1;si00003", 5, "VA0.1;SI00003"},
      {"CE;AK0;", 9, "CE;AK0;DT9"},
  };
  for (const auto& c : cases) EXPECT_EQ(CInstrument8140::StampCommand(c.text, c.id), c.sent) << c.text;
}

// Three commands are waiting and one packet arrives. Exactly one command may take it, and the row
// says which one and whether that finishes it. A response that names no command, such as DT0 or a
// bad command, goes to the first one as a partial response.
TEST(Instrument8140, PacketsAnswerTheCommandTheyName) {
  struct Case {
    const char* name;
    std::string packet;
    int answered;  // index of the answered command, -1 none
    COMMAND_STATUS_CODE status;
  };
  // The two measurement packets differ only in FRA_PACKET_LAST, so that mark alone decides between
  // a partial response and a complete one.
  SMeasurementPacket partial;
  partial.typeId = 1000;
  partial.current.values.resize(2);
  partial.voltage.values.resize(2);
  SMeasurementPacket last = partial;
  last.status = FRA_PACKET_LAST;
  // Commands, in list order: a set command, a query, a measure command.
  const std::vector<Case> cases = {
      {"DT of the second set command", MakeFraResponse(107, "DT{1}"), 1, COMMAND_STATUS_COMPLETE},
      {"DT0", MakeFraResponse(107, "DT0"), 0, COMMAND_STATUS_PARTIAL_RESPONSE},
      {"104 with an id", MakeFraResponse(104, "DT{0}"), 0, COMMAND_STATUS_COMPLETE},
      {"query answer", MakeFraResponse(256, "ID x"), 2, COMMAND_STATUS_COMPLETE},
      {"immediate done", MakeFraResponse(512, "BK!"), 2, COMMAND_STATUS_COMPLETE},
      {"bad command", MakeFraResponse(2, "XX"), 0, COMMAND_STATUS_PARTIAL_RESPONSE},
      {"measurement, not last", MakeFraMeasurement(partial), 0, COMMAND_STATUS_PARTIAL_RESPONSE},
      {"measurement, last", MakeFraMeasurement(last), 0, COMMAND_STATUS_COMPLETE},
      {"short response", MakeFraResponse(107, "DT{1}").substr(0, 6), 0, COMMAND_STATUS_PARTIAL_RESPONSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFra fra;
    int32_t ids[3] = {};
    // The column "answered" counts in this sending order: GP0.5 is 0, FR10 is 1 and ID? is 2.
    ASSERT_EQ(fra.SendCommand("GP0.5;", &ids[0], 0, ReplyTarget::Own(), 0), S_OK);
    ASSERT_EQ(fra.SendCommand("FR10;", &ids[1], 0, ReplyTarget::Own(), 0), S_OK);
    ASSERT_EQ(fra.SendCommand("ID?", &ids[2], 0, ReplyTarget::Own(), 0), S_OK);
    // The final loop expects COMMAND_STATUS_SENT of the commands the packet did not answer, so all
    // three must be in that state before it arrives.
    fra.MarkSent();
    std::string packet = c.packet;
    // The ids are known only after SendCommand, so the table holds {0} and {1} as placeholders,
    // replaced here by the id of that command. The short response is cut to six bytes and has no
    // whole placeholder left, so it goes in as it is.
    for (int k = 0; k < 2; ++k) {
      const std::string tag = "{" + std::to_string(k) + "}";
      const size_t at = packet.find(tag);
      if (at != std::string::npos) {
        std::string text = "DT" + std::to_string(ids[k]);
        // The response code is read back from the first two bytes, low byte first: 107 is stored
        // as 0x6B, 0x00. The packet is then built again with the real id.
        packet = MakeFraResponse(static_cast<uint32_t>(packet[0] | packet[1] << 8), text);
      }
    }
    ASSERT_EQ(fra.ReceivedData(packet), S_OK);
    const auto commands = fra.Commands();
    for (int k = 0; k < 3; ++k) {
      // Commands are looked up by id, so the check does not depend on the order of the list.
      const auto it = std::find_if(commands.begin(), commands.end(), [&](const CCommand& x) { return x.CommandID() == ids[k]; });
      ASSERT_NE(it, commands.end());
      EXPECT_EQ(it->Status(), k == c.answered ? c.status : COMMAND_STATUS_SENT) << "command " << k;
      EXPECT_EQ(it->Responses().size(), k == c.answered ? 1u : 0u);
    }
  }
}

// Each reply starts with two letters that select the field, and SV adds an index and a comma
// before its text. The short replies "SV2" and "SV2," come after "SV2,FPGA 4" on purpose: if they
// were stored, they would wipe the version checked below.
TEST(Instrument8140, InformationRepliesFillTheRecord) {
  TestFra fra;
  for (const char* r : {"IDGalvora 8140", "SV1,DSP 1.1", "SV7,x", "SV2,FPGA 4", "SV2", "SV2,", "PCLAB01", "KD2024-03-01 10:30:00", "CN8", "CN2",
                        "FL1000000", "SL3", "HR4", "ST32"})
    fra.ProcessQueryResponse(r);
  const SFraInstrumentInfo info = fra.LastInfo();
  EXPECT_EQ(info.identity, "Galvora 8140");
  EXPECT_EQ(info.versions[1], "DSP 1.1");
  EXPECT_EQ(info.versions[0], "");
  EXPECT_EQ(info.versions[2], "FPGA 4") << "answers too short for their text change nothing";
  EXPECT_EQ(info.calibPlace, "LAB01");
  EXPECT_EQ(CInstrument7350::FormatCalDate(info.calibDate), "2024-03-01 10:30:00");
  EXPECT_EQ(info.channels, 2) << "8 is no channel count and is not stored";
  EXPECT_DOUBLE_EQ(info.frequencyLimit, 1e6);
  EXPECT_EQ(info.slot, 3);
  EXPECT_EQ(info.hardwareRevision, 4);
  EXPECT_EQ(info.status, 32);
  double limit = 0;
  // The limit from the FL reply is also what GetFrequencyLimit hands out.
  EXPECT_EQ(fra.GetFrequencyLimit(&limit), S_OK);
  EXPECT_DOUBLE_EQ(limit, 1e6);
}

// A space or a T may stand between date and time, and a date alone means midnight. Month 13, a
// date with slashes and an empty text are refused.
TEST(Instrument8140, CalibrationDatesParseAsIsoDates) {
  struct Case {
    const char* text;
    bool ok;
    const char* formatted;
  } cases[] = {
      {"2024-03-01 10:30:00", true, "2024-03-01 10:30:00"},
      {"2024-03-01T10:30:00", true, "2024-03-01 10:30:00"},
      {"1999-12-31", true, "1999-12-31 00:00:00"},
      {"2024-13-01 10:30:00", false, ""},
      {"01/03/2024", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double d = 0;
    EXPECT_EQ(CInstrument8140::ParseIsoDate(c.text, d), c.ok);
    // The parsed value is looked at only after a success; formatting it back shows that no part of
    // the date was lost.
    if (c.ok) {
      EXPECT_EQ(CInstrument7350::FormatCalDate(d), c.formatted);
    }
  }
}

// Here SendCommandPrivate has to fetch the replies itself. It stops reading once the command is
// complete: the measure row takes three packets, the third marked last, and leaves "late" on the
// bus. With a silent bus it reads once and the command stays sent.
TEST(Instrument8140, OnATransportWithoutNotificationsTheSendPassReadsTheReplies) {
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> packets;  // what the bus holds, {id} for the command id
    COMMAND_STATUS_CODE status;
    int reads;
  };
  SMeasurementPacket first;
  first.typeId = 1000;
  first.current.values.resize(2);
  first.voltage.values.resize(2);
  SMeasurementPacket last = first;
  last.status = FRA_PACKET_LAST;
  const std::vector<Case> cases = {
      {"set command", "FR10;", {"DT"}, COMMAND_STATUS_COMPLETE, 1},
      {"query", "ID?", {MakeFraResponse(256, "IDx")}, COMMAND_STATUS_COMPLETE, 1},
      {"measure, three inputs", "SI00000",
       {MakeFraMeasurement(first), MakeFraMeasurement(first), MakeFraMeasurement(last), MakeFraResponse(256, "late")},
       COMMAND_STATUS_COMPLETE, 3},
      {"silent bus", "FR10;", {}, COMMAND_STATUS_SENT, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFra fra;
    auto transport = std::make_unique<fratest::ScriptedTransport>(&fra);
    // The instrument takes ownership of the transport, so this plain pointer is valid only as long
    // as fra is.
    auto* t = transport.get();
    fra.SetTransport(std::move(transport), true);
    int32_t id = 0;
    ASSERT_EQ(fra.SendCommand(c.command, &id, 0, ReplyTarget::Own(), 0), S_OK);
    // A "DT" entry can become a real response only now, because SendCommand has just given out the
    // id.
    for (const auto& p : c.packets) t->packets.push_back(p == "DT" ? MakeFraResponse(107, "DT" + std::to_string(id)) : p);
    ASSERT_EQ(fra.SendCommandPrivate(), S_OK);
    ASSERT_EQ(t->sent.size(), 1u);
    EXPECT_EQ(t->reads, c.reads);
    CCommand cmd;
    ASSERT_EQ(fra.GetCommand(id, &cmd), S_OK);
    EXPECT_EQ(cmd.Status(), c.status);
  }
}

// When all three parts say no change, the call fails before a command is queued.
TEST(Instrument8140, AnAddressChangeWithNothingToChangeSendsNothing) {
  TestFra fra;
  EXPECT_EQ(fra.SetAddress(INSTRUMENT_ADDRESS_NO_CHANGE, INSTRUMENT_ADDRESS_NO_CHANGE, INSTRUMENT_ADDRESS_NO_CHANGE, 0),
            E_INVALIDARG);
  EXPECT_TRUE(fra.Commands().empty());
}

}  // namespace
