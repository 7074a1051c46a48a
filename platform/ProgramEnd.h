#pragma once
// The program's end as every wait sees it. Once the user (or the system)
// has let the program end, the end completes the run files and releases
// what the program holds, and the process goes. A command caught in a
// wait at that moment (a run's start, a calibration script, a sweep, a
// firmware upgrade) must not go on: it would send commands to an engine
// that has ended, wait out their time-outs and write files long after
// the user left. So each wait (WaitDelay, DoEvents, a sleep on the clock)
// asks GiveUpIfProgramEnding first and after it has handed events on:
// once the program is ending it throws ProgramEnding, which unwinds the
// command to its entry point, and the entry point lets it go without a
// report. The end's own work waits as asked; while the program ends, no
// wait hands user input on to a window.
//
// The state belongs to the service set (each session has its own); every
// call here is made on the user-interface thread.

namespace platform {

struct Services;

// What a wait throws once the program is ending. Not a std::exception on
// purpose: the handlers that turn a failed step into a fallback (a default
// calibration table, another try, a traced failure and on to the next
// step) catch std::exception, and the end passes them by.
class ProgramEnding {
 public:
  const char* what() const noexcept { return "The program is ending"; }
};

// The current set's program is ending from here on; `attended` when the
// user is there to answer what the end shows (File > Exit, the close
// button), not when it was ended from outside (a termination signal, the
// end of the desktop session). Never undone: the process goes.
void BeginProgramEnd(bool attended);

// True once the current set's program is ending (false with no set).
bool ProgramIsEnding();
// True once the current set's program is ending with nobody to answer:
// nothing shown then waits for an answer.
bool ProgramEndUnattended();

// The current set's event loop is lost for good: the display has gone, or
// a library is ending the process from inside, and the toolkit would end
// the process at the next events it reads. The end's own work then runs
// without it: from here no wait hands an event on, each waits out its
// time alone (a yield returns at once). Never undone: the process goes.
void LoseEventLoop();
// True once the current set's event loop is lost.
bool EventLoopLost();

// Throws ProgramEnding when the current set's program is ending, unless
// the caller is the end's own work (ProgramEndWork), a destructor runs
// (InDestructor) or an exception is already unwinding: a wait there
// returns instead.
void GiveUpIfProgramEnding();

// Traces that `procedure` gave up because the program is ending.
void NoteGivenUp(const char* procedure);

// Runs a handler that a window's control calls (a click, a menu item):
// the entry point of a command. A command in it that gave up because the
// program is ending stops here, in the program's own code, rather than
// unwinding through the toolkit's frames between the control and the
// event's dispatch, whose own clean-ups would then be skipped. Any other
// exception passes as before.
template <class F>
void AtEntryPoint(const char* procedure, F&& handler) {
  try {
    handler();
  } catch (const ProgramEnding&) {
    NoteGivenUp(procedure);
  }
}
// Held for the whole body of every destructor of the program, as its
// first statement (a source check keeps it so), and by the handlers of an
// object's destruction: an exception out of a destructor ends the process
// on the spot, so while one is held no wait gives up, whatever the
// destructor calls (a guard that restores the menus and repaints, a
// window's unloading). The wait returns instead, and the command the
// destructor ran in gives up at its next wait. An event such a wait hands
// on (HandingOnEvent) is no part of the destructor: its handler's waits
// give up, and the handing-on stops them.
//
// Kept per thread, as the exception that unwinds is: destructors run on
// the engine's and the decoders' threads too, and what one thread runs
// says nothing of another.
namespace detail {
// Whether this thread runs inside a destructor that no handing-on of an
// event has left since.
inline thread_local bool inDestructor = false;
}  // namespace detail

class InDestructor {
 public:
  InDestructor() noexcept : previous_(detail::inDestructor) { detail::inDestructor = true; }
  ~InDestructor() { detail::inDestructor = previous_; }
  InDestructor(const InDestructor&) = delete;
  InDestructor& operator=(const InDestructor&) = delete;

 private:
  bool previous_;
};

// True while this thread runs inside an InDestructor scope that no
// handing-on of an event has left.
inline bool DestructorRuns() noexcept { return detail::inDestructor; }

// Runs a wait where no exception may leave: what a destructor calls, or
// code that unloads a window. The wait returns instead of giving up; the
// command it belongs to gives up at its next wait.
template <class F>
void WaitWithoutGivingUp(F&& wait) noexcept {
  const InDestructor noGivingUp;
  wait();
}

// Held by the end for its own work (the completion of the run files, the
// release of the chamber driver and the engine, the program's teardown):
// its waits wait as asked, handing on no user input. A handler that one
// of them hands an event to is no part of it: its waits give up.
class ProgramEndWork {
 public:
  ProgramEndWork();
  ~ProgramEndWork();
  ProgramEndWork(const ProgramEndWork&) = delete;
  ProgramEndWork& operator=(const ProgramEndWork&) = delete;

 private:
  Services* set_;
  int previous_;
};

// What is left of the program once its main loop has ended is the end's
// own work, to the last destructor: from here its waits never give up.
void ProgramEndWorkFromHere();

// Held while one event (a timer's tick, a queued call, a click) is handed
// to its handler: the handler is no part of the end's own work that handed
// it on, nor of a destructor whose wait handed it on. Whoever holds it
// stops the handler's ProgramEnding.
class HandingOnEvent {
 public:
  HandingOnEvent();
  ~HandingOnEvent();
  HandingOnEvent(const HandingOnEvent&) = delete;
  HandingOnEvent& operator=(const HandingOnEvent&) = delete;

 private:
  Services* set_;
  bool inDestructor_;
};

}  // namespace platform
