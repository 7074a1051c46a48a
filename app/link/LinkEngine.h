#pragma once
// The engine calls the instrument link's windows make besides the command
// path: controlling one channel of a run from the status grid, setting
// an instrument's network address, dropping what a data file waits to
// write and asking whether the engine writes a file. The engine host implements it; tests
// install a double. A failing call throws platform::AppError carrying the
// engine's own text.
#include <cstdint>
#include <string>

class LinkEngine {
 public:
  virtual ~LinkEngine() = default;
  virtual void CreateInstrument(int16_t instrumentId, int16_t board, int32_t address, int32_t type,
                                int32_t port) = 0;
  virtual void DeleteInstrument(int16_t instrumentId) = 0;
  virtual void SetInstrumentAddress(int16_t instrumentId, int32_t address, int32_t subnetMask, int32_t gateway,
                                    int32_t port) = 0;
  virtual void ControlChannel(int16_t experimentId, int16_t instrumentId, int16_t channelNumber,
                              int32_t controlCode) = 0;
  // Drops the readings kept for a data file that waits for the disk after
  // its run; nothing when the file no longer waits.
  virtual void DropWaitingDataFile(const std::string& fileName) = 0;
  // Whether the engine writes the file a path leads to (a running
  // experiment's data file, or one that waits for the disk after its
  // run), decided by the file itself whatever spelling reaches it.
  virtual bool DataFileInUse(const std::string& path) = 0;
};

// Where the engine is installed for the link's calls: the engine host puts
// itself here once it has loaded the engine (a test its double); none until
// then, and every call is then an error.
class LinkEngineSlot {
 public:
  // The installed engine (nullptr when none).
  LinkEngine* Installed() const { return engine_; }
  void Install(LinkEngine* engine) { engine_ = engine; }
  // The installed engine; throws platform::AppError 91 when none is.
  LinkEngine& Engine() const;

 private:
  LinkEngine* engine_ = nullptr;
};
