#pragma once
// "This changed" notifications without Qt: a model object owns a Signal,
// windows and other parts connect to it and keep the Connection for as
// long as they listen. Dropping the Connection disconnects, also from
// inside a notification. Single-threaded: emit and connect on the thread
// that owns the model (the user-interface thread).
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ProgramEnd.h"

namespace platform {

// Keeps one listener connected while it lives; move-only.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      Disconnect();
      disconnect_ = std::exchange(o.disconnect_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    const platform::InDestructor inDestructor;
    Disconnect();
  }

  void Disconnect() {
    if (auto d = std::exchange(disconnect_, nullptr)) d();
  }
  bool Connected() const { return static_cast<bool>(disconnect_); }

 private:
  std::function<void()> disconnect_;
};

// Listeners are called in the order they connected. A listener connected
// during a notification is called from the next one on; a listener
// disconnected during a notification is not called again, not even later
// in the same one. The signal may be destroyed by one of its listeners.
template <class... Args>
class Signal {
 public:
  using Listener = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() {
    const platform::InDestructor inDestructor;
    // Connections that outlive the signal find nothing to disconnect.
    for (auto& s : state_->slots) s->connected = false;
  }

  [[nodiscard]] Connection Connect(Listener f) {
    auto slot = std::make_shared<Slot>();
    slot->fn = std::move(f);
    state_->slots.push_back(slot);
    std::weak_ptr<State> ws = state_;
    std::weak_ptr<Slot> wslot = slot;
    return Connection([ws, wslot] {
      if (auto s = wslot.lock()) s->connected = false;
      if (auto st = ws.lock()) st->Prune();
    });
  }

  void Emit(Args... args) const {
    std::shared_ptr<State> st = state_;  // survives a listener that destroys the signal
    struct Depth {
      State& s;
      explicit Depth(State& st) : s(st) { ++s.emitting; }
      ~Depth() {
        const platform::InDestructor inDestructor;
        --s.emitting;
        s.Prune();
      }
    } depth(*st);
    const size_t n = st->slots.size();
    for (size_t i = 0; i < n; ++i) {
      std::shared_ptr<Slot> s = st->slots[i];
      if (s->connected) s->fn(args...);
    }
  }

  // Listeners connected now.
  size_t ListenerCount() const {
    size_t n = 0;
    for (const auto& s : state_->slots) n += s->connected ? 1 : 0;
    return n;
  }

 private:
  struct Slot {
    Listener fn;
    bool connected = true;
  };
  struct State {
    std::vector<std::shared_ptr<Slot>> slots;
    int emitting = 0;
    void Prune() {
      if (emitting > 0) return;
      std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->connected; });
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A model's value that announces its changes: assigning a different value
// emits Changed() once the new value is in place; assigning the value it
// holds emits nothing. Reads and writes look like those of the plain
// value, so a model field can become one without its users changing. A
// copy takes the value, not the listeners.
template <class T>
class Watched {
 public:
  Watched() = default;
  Watched(T v) : value_(std::move(v)) {}  // NOLINT(google-explicit-constructor): reads as the plain value
  Watched(const Watched& o) : value_(o.value_) {}
  Watched& operator=(const Watched& o) { return *this = o.value_; }
  Watched& operator=(T v) {
    if (v == value_) return *this;
    value_ = std::move(v);
    changed_.Emit();
    return *this;
  }
  operator const T&() const { return value_; }  // NOLINT(google-explicit-constructor)
  const T& Get() const { return value_; }
  Signal<>& Changed() { return changed_; }

 private:
  T value_{};
  Signal<> changed_;
};

}  // namespace platform
