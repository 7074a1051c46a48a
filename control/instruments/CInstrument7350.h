#pragma once
// One multichannel cell-test unit: eight main channels, the command queue
// served one command at a time with long texts cut into sections of at
// most 900 bytes, the unit's identity and address commands, and the
// calibration tables the host stores for it.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/instruments/CInstrument.h"

namespace gctl {

// Answers to the last information request.
struct SInstrumentInfo {
  std::string identity;
  std::string version;
  std::string calibPlace;
  double calibDate = 36526.0;  // OLE date of 2000-01-01 00:00:00
  bool calibDateValid = true;
  int32_t hardware = 0;
  int32_t status = 0;
};

enum CAL_TABLE_KIND : int32_t { CAL_TABLE_UNIT = 0, CAL_TABLE_MAIN = 1, CAL_TABLE_AUXT = 2, CAL_TABLE_AUXV = 3 };

class CInstrument7350 : public CInstrument {
 public:
  static constexpr size_t kUnitTableSize = 84;
  static constexpr size_t kMainTableSize = 392;
  static constexpr size_t kAuxTTableSize = 68;
  static constexpr size_t kAuxVTableSize = 140;
  static constexpr uint32_t kMaxSection = 900;

  // The unit's main channels are made by its context's unitChannels; with
  // none the channel slots stay empty.
  CInstrument7350(std::shared_ptr<const EngineContext> context, int32_t board, int32_t address, int32_t port);
  ~CInstrument7350() override;

  void Start() override;
  HRESULT InitInstrument();
  HRESULT SendCommandPrivate() override;
  HRESULT ReceivedData(std::string reply) override;
  HRESULT CheckInstrument() override;
  HRESULT ProcessData(const CCommand& command) override;
  HRESULT ProcessResponse(const std::string& commandText, int32_t resultCode, const std::string& replyText);
  HRESULT GetInstrumentInfo(std::vector<std::string>& info, uint32_t& count, int32_t infoType) override;
  HRESULT SetAddress(int32_t address, int32_t subnetMask, int32_t gateway, int32_t port) override;
  HRESULT StoreCalTable(int32_t tableNumber, const std::string& table) override;
  HRESULT GetCalValue(int32_t kind, int32_t index, int32_t item, float* value);
  HRESULT GetCalValue(int32_t kind, int32_t index, int32_t item, double* first, double* second);
  void CheckComms();
  // The unit's readings requests wait for their late replies.
  bool AwaitsLateReply(const CCommand& command) const override;

  // Cuts the next section of `text` from `position` (-1 when done) for a
  // transport with the given limits.
  static void GetNextSection(const std::string& text, long& position, std::string& section, uint32_t maxSection,
                             const std::string& prefix, const std::string& separator, const std::string& suffix);

  SInstrumentInfo Info();
  // Calibration date as text: "yyyy-mm-dd hh:mm:ss", empty without a place.
  static std::string FormatCalDate(double oleDate);
  // The engine's wall time now, as FormatCalDate gives it.
  std::string NowText() const;

 private:
  void FillDefaultTables();
  // One send pass: the first unsent command, cut into sections that go out
  // one after the other.
  struct SendPass {
    int32_t commandID = 0;
    int64_t age = 0;  // how long the command waited before the pass
    long position = 0;
    int32_t sectionsSent = 0;
    bool served = false;
    bool first = true;
    std::string text;
  };
  // Under the list lock: the pass's command (the first unsent one, taken
  // into the pass on its first round), or none.
  CCommand* PassCommand(SendPass& pass);
  // Under the list lock: sends the command's next section; true when more
  // sections follow.
  bool SendSection(CCommand& cmd, SendPass& pass, HRESULT& result);
  void EndSendPass(const SendPass& pass);
  // A readings request that failed after it went out: the host hears of a
  // gap in its channel's data where the unit may have taken readings out
  // for it. True when its connection is to be dropped.
  bool ReplyLost(const CCommand& command) override;
  bool DistrustsLateReplies() const override { return true; }
  // What a readings request that failed without its reply cost its
  // channel, from how the connection it went out on fared.
  enum class LostReply { Nothing, Lost, MayBeLost };
  LostReply FateOfLostReply() const;
  // Tells the host of a gap in a channel's data: readings known to be
  // missing (`certain`), or readings that may be.
  void ReportGap(int32_t channel, bool certain);
  // Under the list lock, with no command on the wire: takes `reply` as the
  // reply to the command removed while it was on the wire when it has that
  // command's form. Its readings go nowhere: the host hears of a gap only
  // when its channel still records. False when it is no such reply.
  bool TakeRemovedCommandsReply(const std::string& reply);
  // Whether the channel runs for an experiment: readings it misses are
  // missing from an open data file.
  bool ChannelRecords(int32_t channel) const;
  // Under the list lock: whether `reply` has the form of an answer to the
  // command on the wire. A readings request is answered by a reply code and
  // whole words, no more of them than it asked for.
  static bool ReplyFits(const CCommand& command, const std::string& reply);
  // Under the list lock: a reply taken by the command on the wire.
  void TakeReply(CCommand& command, std::string reply);
  // Under the list lock: a reply that cannot be the answer of the command on
  // the wire (there is none, or the reply has the wrong form). The unit's
  // replies are out of step with the commands: the command on the wire
  // fails, nothing more is taken from the connection, which is made again
  // before the next command goes out. Every channel whose readings replies
  // were taken since the replies were last known in step is named as one
  // whose data may hold another channel's readings (ReportMisfiled); when
  // the reply may hold readings that no channel has taken (`mayHoldReadings`:
  // it is no copy of a reply taken), every channel that records is named as
  // one that may have lost readings.
  void ExtraReply(const std::string& reply, CCommand* onWire, bool mayHoldReadings = true);
  // Copies of readings replies. A unit's reply carries no channel number or
  // request number, and two channels may send the same words: what tells a
  // copy apart is that it holds exactly the words of a readings reply taken
  // on the same connection, and that the unit sends one reply for each
  // request, in order.
  // Under the list lock: whether `reply` holds the words of a readings reply
  // taken on the connection in use (one of the last kTakenRepliesKept).
  bool RepeatsTakenReply(const std::string& reply) const;
  // Under the list lock: a readings reply taken (or discarded as a removed
  // command's own) on the connection in use.
  void NoteTakenReadings(const std::string& reply);
  // Under the list lock: a reply that repeats one taken. With no readings
  // request waiting, or one it cannot answer, it is a copy and is discarded.
  // A readings request it could answer (`onWire`, or the command removed
  // on the wire) may have been answered with the same words as an earlier
  // request, so it is held, not taken: another reply for the request shows
  // it a copy (DiscardHeldCopies); none within the request's reply time-out
  // shows it the request's own (ResolveHeldCopies).
  // The unit's status query goes out behind the held reply (SendStatusQuery):
  // the unit answers in order, so its answer, coming before any other
  // reply for the request, shows the held reply the request's own.
  void HoldOrDiscardCopy(std::string reply, CCommand* onWire);
  void DiscardHeldCopies(const char* why);
  // Under the list lock: a reply that repeats none taken came for the
  // request replies are held for, before the answer to the status query.
  // It is taken, the held ones discarded as copies; but a frame no command
  // asked for looks the same, with the held reply the request's own. The
  // request's channel (`channel`, when the reply is `takenForIt`) is named
  // as one whose data may hold another channel's readings and miss its
  // own, every other channel that records as one that may have lost
  // readings into the frame taken.
  void HeldCopiesOvertaken(int32_t channel, bool takenForIt);
  // Under the list lock: a reply taken or discarded on a guess. `channel`,
  // when `misfiled`, is named as one whose data may hold another channel's
  // readings and miss its own since `fromMs` (wall clock); every other
  // channel that records as one that may have lost readings.
  void NameShiftedReply(int32_t channel, bool misfiled, int64_t fromMs);
  // Whether `reply` holds the words of the readings reply taken last.
  bool RepeatsLastTaken(const std::string& reply) const;
  // Under the list lock, on each supervision tick: the held replies of a
  // request past its reply time-out with no answer to the status query.
  // They are settled on a guess (SettleHeldCopies), and the connection,
  // whose answer may still come, is made again.
  void ResolveHeldCopies(int64_t replyTimeoutMs);
  // Under the list lock: the held replies of the request waiting (`cmd`
  // on the wire, or the command removed there), now that no other reply
  // for it is on its way, or, `onAGuess`, none has come in its time. One
  // (copies of it are the same words) is the request's own and is taken;
  // replies of different words leave the request's own reply unknown, and
  // the replies are out of step. Taken on a guess, its channel is named as
  // one whose data may hold another's readings.
  void SettleHeldCopies(CCommand* cmd, CCommand& waiting, bool onAGuess);
  // Under the list lock: the readings request on the wire, or the command
  // removed there while its reply is due; null when none waits.
  CCommand* OnWire();
  CCommand* WaitingRequest(CCommand* onWire);
  // The status query behind a held reply: sent at once on the connection
  // in use (not queued: it answers the question of the request on the
  // wire), one at a time. Nothing else goes out until it is answered.
  static constexpr const char* kStatusQuery = "CH0;HS;";
  void SendStatusQuery();
  bool StatusQueryOnWire() const;
  // Whether `reply` answers the status query: a reply code, then "HS" and
  // the status number.
  static bool AnswersStatusQuery(const std::string& reply);
  void TakeStatusAnswer();
  // Under the list lock, on each supervision tick: a status query with no
  // answer within the reply time-out is given up with its connection.
  void GiveUpStatusQuery(int64_t replyTimeoutMs);
  // Tells the host that a channel's data may hold readings of another
  // channel of this unit, and may miss readings of its own, from `fromMs`
  // to `toMs` (the engine's wall clock, milliseconds since 1970); `key` is
  // the channel's event word while it recorded them.
  void ReportMisfiled(int32_t channel, uint32_t key, int64_t fromMs, int64_t toMs);
  int64_t WallMs() const;
  // Whether the command is a readings request: "GRnn,wwwww;", on its own or
  // behind a channel prefix.
  static bool ReadingsRequest(const CCommand& command);
  // Drops the connection found out of step, if it is still the one in use.
  void DropUntrustedLink(const std::string& name);
  // Under the list lock, when a command goes out or the supervision finds
  // the wire quiet: replies taken before a quiet spell as long as the reply
  // time-out are in step (a reply still on its way would have come).
  void NoteQuietWire(bool commandGoesOut);
  // Runs `queue` under the instrument lock to send the commands of an
  // information or address request (it sets the awaited ids), then waits
  // for all their replies. `name` is the request as the trace names it.
  // Answers queue's result, E_FAIL when the lock or the replies fail.
  HRESULT QueueAndAwaitReplies(const char* name, const std::function<HRESULT()>& queue);
  // Runs a calibration value read under the calibration lock, traced as
  // GetCalValue; E_INVALIDARG when the lock fails.
  HRESULT ReadCalValue(const std::function<HRESULT()>& read);

  SInstrumentInfo info_;
  // Ids of the commands the running information or address request waits
  // for (under the instrument lock): a late reply to an earlier request that
  // gave up must not answer this one.
  std::vector<int32_t> awaitedIds_;
  // Replies out of step (under the list lock): the channels whose readings
  // replies were taken on the connection since the wire was last quiet for
  // a reply time-out (a bit per channel), that connection, the connection
  // found out of step (0: none), when the wire went quiet (-1: a command is
  // on it) and what the last readings reply taken held.
  uint32_t suspectChannels_ = 0;
  uint32_t suspectConnection_ = 0;
  uint32_t untrustedConnection_ = 0;
  int64_t quietSinceMs_ = -1;
  // When each suspect channel's first readings reply since the replies were
  // last known in step was taken (wall clock, milliseconds since 1970).
  std::array<int64_t, kMaxChannels> suspectSinceMs_{};
  std::array<uint32_t, kMaxChannels> suspectKeys_{};
  // The readings replies taken on connection takenConnection_, newest last
  // (their words' hash and length), and the replies held as possible copies
  // on connection heldConnection_, each of different words (under the list
  // lock).
  static constexpr size_t kTakenRepliesKept = 64;
  struct TakenReply {
    size_t hash;
    size_t size;
  };
  std::deque<TakenReply> takenReplies_;
  uint32_t takenConnection_ = 0;
  std::vector<std::string> heldCopies_;
  uint32_t heldConnection_ = 0;
  int64_t heldSinceMs_ = 0;      // engine time the first of them came
  int64_t heldSinceWallMs_ = 0;  // and the wall-clock time
  // The connection the status query behind a held reply went out on (0:
  // none is on its way), and when (under the list lock).
  uint32_t queryConnection_ = 0;
  int64_t querySentMs_ = 0;
  // The channel whose readings reply was taken last, and when (wall clock).
  int32_t lastTakenChannel_ = -1;
  int64_t lastTakenWallMs_ = 0;
  CMutexLock calLock_;
  std::array<unsigned char, kUnitTableSize> unitTable_{};
  std::array<std::array<unsigned char, kMainTableSize>, 8> mainTables_{};
  std::array<std::array<unsigned char, kAuxTTableSize>, 8> auxTTables_{};
  std::array<std::array<unsigned char, kAuxVTableSize>, 16> auxVTables_{};
};

}  // namespace gctl
