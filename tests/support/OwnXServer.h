#pragma once
// An X server of the test's own (Xvfb): on the display it picks, listening
// only on its abstract socket, making no lock file, and never starting
// over when its last client leaves. Display() is "" when none could be
// started (no Xvfb on the machine).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace testsupport {

// Reads one line from a pipe, waiting for it: "" when the pipe ends first.
inline std::string ReadLineOf(int fd) {
  std::string line;
  char c;
  for (ssize_t n; (n = ::read(fd, &c, 1)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || c == '\n') break;
    line += c;
  }
  return line;
}

class OwnXServer {
 public:
  OwnXServer() {
    int ready[2];
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(ready[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolock", "-noreset", "-nolisten", "tcp", "-nolisten", "unix",
              "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    // The server writes its display number once clients can connect.
    const std::string number = pid_ > 0 ? ReadLineOf(ready[0]) : "";
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  // "" when no server could be started.
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testsupport
