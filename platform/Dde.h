#pragma once
// The calibration-station conversation: a poke writes a text into one item
// of the station, a request reads one item's current text. The station is
// application "labview", topic "dde"; the program pokes item "setup" and
// requests item "read". The real link is a local stream socket in the
// user's runtime folder (LocalDde); tests install a double (FakeDde).
#include <stdexcept>
#include <string>

namespace platform {

// A transfer that could not be made: no station listening, a refused item,
// a cut connection. The text says what failed.
class DdeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A transfer the user ended with Cancel while it waited for the station.
class DdeCancelled : public DdeError {
 public:
  using DdeError::DdeError;
};

class Dde {
 public:
  virtual ~Dde() = default;
  // Writes text into the item; throws DdeError when it was not taken.
  virtual void Poke(const std::string& application, const std::string& topic, const std::string& item,
                    const std::string& text) = 0;
  // The item's current text; throws DdeError when it could not be read.
  virtual std::string Request(const std::string& application, const std::string& topic,
                              const std::string& item) = 0;
  // Ends the conversation with the station, as closing the calibration
  // window does: a station that was talked to since the conversation began
  // hears that the program has left it (and may set its instruments back);
  // the next transfer begins a new conversation. Never throws: a station
  // that has gone needs no word.
  virtual void Terminate(const std::string& /*application*/, const std::string& /*topic*/) {}
};

}  // namespace platform
