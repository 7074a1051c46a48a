#pragma once
// The parts of a program session (session/Session.h) not yet held by a
// library's composed state: the typed members of `SessionParts`, declared
// here in the order they depend on each other. A part may use the parts
// declared before it; the session destroys them in the reverse of this
// order, before its composed states. The part types live in the libraries
// above this one and are only declared here.
#include <vector>

struct OptionsType;

// The types of the session's parts.
template <class T>
class QPointer;
class frmProg;
namespace datafiles {
struct DataFileHooks;
}
// The parts whose types their libraries keep to themselves.
namespace sessionparts {
struct SharedGraphReading;
struct PopUpGraph;
}  // namespace sessionparts

namespace app {

class Session;
class SessionParts;

namespace detail {
// What a part holds whatever its type: its object (nullptr until it is
// made) and how the object goes. Each part adds itself to its session's
// list of parts as it is constructed, so the list is in declared order.
class PartHolder {
 public:
  PartHolder(const PartHolder&) = delete;
  PartHolder& operator=(const PartHolder&) = delete;

 protected:
  explicit PartHolder(std::vector<PartHolder*>& declared) { declared.push_back(this); }
  ~PartHolder() = default;

 private:
  friend class app::Session;
  void* object_ = nullptr;
  void (*destroy_)(void*) = nullptr;
};
}  // namespace detail

// The session's one T, made on first use under the session's lock. T may be
// incomplete here.
template <class T>
class Part : public detail::PartHolder {
 public:
  explicit Part(std::vector<detail::PartHolder*>& declared) : PartHolder(declared) {}
};

// The session's parts in declared order: made no earlier than what they use,
// destroyed in the reverse of this order.
class SessionParts {
  friend class Session;
  // The parts below in declared order; first, so that it is there when they
  // add themselves.
  std::vector<detail::PartHolder*> declared_;

 public:
  SessionParts() = default;
  SessionParts(const SessionParts&) = delete;
  SessionParts& operator=(const SessionParts&) = delete;

  // The open project's files.
  Part<datafiles::DataFileHooks> dataFileHooks{declared_};
  // What the runs use: graph data, services the libraries offer them.
  Part<sessionparts::SharedGraphReading> graphReading{declared_};
  // The windows and their state.
  Part<sessionparts::PopUpGraph> popUpGraph{declared_};
  Part<QPointer<frmProg>> firmwareWindow{declared_};
};

}  // namespace app
