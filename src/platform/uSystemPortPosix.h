// The termios form of the port settings (POSIX backend).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel/uSerialPort.h"

namespace kv {

// Puts S into T: raw mode, character size, parity, stop bits, flow control, reads that return at
// once, the baud rate; received bytes with a parity or framing error marked (INPCK, PARMRK). False
// when the system cannot express S (an unknown baud rate).
bool PosixLineSettings(const TPortSettings& S, termios& T);

// The line form T holds (as tcgetattr reads it back): speed (0 for one without a number; the
// input speed when it differs from the output speed), character size, parity, stop bits.
TLineForm PosixLineForm(const termios& T);

// The Group of a port error for a device refused for want of rights (EComPort::Group), from the
// device's mode bits and the names of its group and owner: the group when its members may read
// and write the device, else OwnerOnlyGroup(OwnerName): joining a group that may not would not
// help.
std::string RightsGroup(unsigned Mode, const std::string& GroupName, const std::string& OwnerName);

// The input of a tty with PARMRK: 0xFF 0x00 X is the byte X received with a parity or framing
// error (X = 0 also for a break), 0xFF 0xFF a byte 0xFF. A mark cut off by the end of one read is
// completed by the next. Anything else after 0xFF (which no line discipline sends) is passed on
// as it came and counts as a marked byte.
class TMarkDecoder {
public:
    // Appends the bytes of Raw to Out with the marks taken out; returns the number of bytes
    // marked as received with an error.
    size_t Feed(std::string_view Raw, TBytes& Out);
    void Reset() { Held = 0; }

private:
    uint8_t Held = 0;  // the bytes of a mark read so far: 0, 1 (0xFF) or 2 (0xFF 0x00)
};

}  // namespace kv
