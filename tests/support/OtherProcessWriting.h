#pragma once
// A file another program writes: a child process opens the file for
// writing and marks it as a run's engine marks its data file
// (platform::MarkBeingWritten), and keeps it so until the object ends the
// child. Nothing of the file is changed by the child. For the roads that
// must refuse a file any program on the machine writes or waits on.
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileIdentity.h"

namespace testsupport {

class OtherProcessWriting {
 public:
  explicit OtherProcessWriting(const std::string& path) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const char* name = path.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The parent may run threads: the child makes only calls that are
      // safe after a fork, and waits to be ended.
      ::close(ready[0]);
      const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
      const char marked = fd >= 0 && platform::MarkBeingWritten(fd) ? 'y' : 'n';
      while (::write(ready[1], &marked, 1) < 0 && errno == EINTR) {
      }
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    // The child has taken the mark (or failed to) once it answers.
    while (pid_ > 0 && ::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    marked_ = answer == 'y';
  }
  ~OtherProcessWriting() { End(); }
  OtherProcessWriting(const OtherProcessWriting&) = delete;
  OtherProcessWriting& operator=(const OtherProcessWriting&) = delete;

  // Whether the child holds the file open with the mark.
  bool Marked() const { return marked_; }
  // Ends the child; its mark goes with it.
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    marked_ = false;
  }

 private:
  pid_t pid_ = -1;
  bool marked_ = false;
};

}  // namespace testsupport
