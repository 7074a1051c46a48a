#pragma once
// The raw serial line every serial user of the program sets up: bytes pass
// unchanged (no echo, no CR/LF mapping, no XON/XOFF or RTS/CTS flow
// control), 8 data bits, no parity, one stop bit, and a read returns at once
// with whatever is queued. The caller sets the speed.
#include <termios.h>

namespace serialports {

inline void MakeRawLine(termios& t) {
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
  t.c_cflag |= CS8;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

}  // namespace serialports
