// The termios form of the port settings (POSIX backend).
#pragma once

#include <termios.h>

#include "channel/uSerialPort.h"

namespace kv {

// Puts S into T: raw mode, character size, parity, stop bits, flow control, reads that return at
// once, the baud rate. False when the system cannot express S (an unknown baud rate).
bool PosixLineSettings(const TPortSettings& S, termios& T);

}  // namespace kv
