// Baud rates termios has no constant for (28800, 152000) through termios2.
// Kept apart: the kernel's termbits header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tc {

int SetCustomBaud(int fd, unsigned baud) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return -1;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ::ioctl(fd, TCSETS2, &t);
}

}  // namespace tc
