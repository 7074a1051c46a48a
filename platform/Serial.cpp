/*
 * A reader thread moves the port's bytes into a queue guarded by a mutex, and callers take them
 * from there without waiting on the device. Writes go straight to the descriptor on the calling
 * thread. A pipe tells the reader to stop, and closing joins it before any descriptor goes. The
 * descriptors themselves are not under the mutex, so opening, closing and writing must not
 * overlap.
 */
#include "platform/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "CPP_ALL/PortTable.h"
#include "CPP_ALL/RawLine.h"
#include "platform/ServiceSet.h"
#include "ProgramEnd.h"

namespace platform {

struct TermiosSerial::State {
  int fd = -1;
  int wake[2] = {-1, -1};
  std::thread reader;
  std::mutex mu;
  std::deque<char> queue;
  bool readFailed = false;

  // Moves every byte the port delivers into the queue until woken to stop.
  void Run() {
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int rc = ::poll(p, 2, -1);
      if (rc < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The stop request is looked at before the data, so a port that keeps delivering cannot hold
      // up Close.
      if (p[1].revents) return;
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard<std::mutex> lk(mu);
          queue.insert(queue.end(), buf, buf + n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
          continue;
        } else {
          // Hang-up with nothing to read (a pty whose peer went away): wait
          // for the stop request without spinning.
          if (n < 0) {
            // Only a read error sets the flag; a read of 0 bytes counts as a quiet line.
            std::lock_guard<std::mutex> lk(mu);
            readFailed = true;
          }
          // Only the pipe is polled here, as a hung-up port would return at once. After 50 ms the
          // port is tried again.
          pollfd w{wake[0], POLLIN, 0};
          ::poll(&w, 1, 50);
          if (w.revents) return;
        }
      }
    }
  }
};

TermiosSerial::TermiosSerial() : s_(std::make_unique<State>()) {}

TermiosSerial::~TermiosSerial() {
  const platform::InDestructor inDestructor;
  Close();
}

bool TermiosSerial::Open(int comNumber) {
  if (comNumber < 1) return false;
  return OpenDevice(serialports::DeviceForCom(comNumber));
}

bool TermiosSerial::OpenDevice(const std::string& device) {
  Close();
  // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps the open from
  // waiting for a carrier and lets Write see a full queue as EAGAIN.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  // Fails on anything that is not a terminal device, which is then refused before its settings are
  // touched.
  if (::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return false;
  }
  serialports::MakeRawLine(t);
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  if (::tcsetattr(fd, TCSANOW, &t) != 0 || ::pipe2(s_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  ::tcflush(fd, TCIOFLUSH);
  s_->fd = fd;
  s_->readFailed = false;
  // Started last, once the descriptor and the pipe it polls are in place.
  s_->reader = std::thread([st = s_.get()] { st->Run(); });
  return true;
}

bool TermiosSerial::IsOpen() const { return s_->fd >= 0; }

void TermiosSerial::Close() {
  if (s_->reader.joinable()) {
    char c = 'x';
    (void)!::write(s_->wake[1], &c, 1);
    // Closing first could leave the reader polling a number the system has since given to another
    // file.
    s_->reader.join();
  }
  for (int* fd : {&s_->fd, &s_->wake[0], &s_->wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  std::lock_guard<std::mutex> lk(s_->mu);
  s_->queue.clear();
}

void TermiosSerial::Write(const std::string& bytes) {
  if (s_->fd < 0) throw SerialError("the serial port is not open");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(s_->fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The output queue is full: wait until the port takes more.
      pollfd p{s_->fd, POLLOUT, 0};
      // The 5 seconds apply to each stall, not to the whole write: every accepted part starts the
      // wait afresh.
      if (::poll(&p, 1, 5000) == 0) throw SerialError("the serial port takes no more data");
    } else {
      throw SerialError(std::string("write to the serial port failed: ") + std::strerror(errno));
    }
  }
}

size_t TermiosSerial::InBufferCount() {
  std::lock_guard<std::mutex> lk(s_->mu);
  // Bytes received before a failure stay readable: with 3 queued this returns 3, and it throws
  // only once they are taken.
  if (s_->queue.empty() && s_->readFailed) throw SerialError("read from the serial port failed");
  return s_->queue.size();
}

std::string TermiosSerial::Input(size_t count) {
  std::lock_guard<std::mutex> lk(s_->mu);
  // Asking for 10 with 4 queued returns those 4 at once.
  const size_t n = std::min(count, s_->queue.size());
  std::string out(s_->queue.begin(), s_->queue.begin() + static_cast<std::ptrdiff_t>(n));
  s_->queue.erase(s_->queue.begin(), s_->queue.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

void TermiosSerial::Drain() {
  if (s_->fd < 0) throw SerialError("the serial port is not open");
  while (::tcdrain(s_->fd) != 0) {
    if (errno != EINTR) throw SerialError(std::string("the serial port did not drain: ") + std::strerror(errno));
  }
}

Serial& serial() { return InstalledService(&Services::serial, "platform::Serial"); }

}  // namespace platform
