// The time a serial line takes to carry characters: a start bit, the data bits, the parity bit
// and the stop bits of each, at the line's baud rate. The device's own line is kDeviceLine.
#pragma once

#include <cstdint>

#include "channel/uSerialPort.h"

namespace kv {

// The device's line: 4800 baud, 7 data bits, even parity, 2 stop bits (11 bits a character).
inline constexpr TLineForm kDeviceLine{4800, TDataBits::dbSeven, TParityBits::prEven,
                                       TStopBits::sbTwoStopBits};

class TLineTiming {
public:
    // The line of Form; a baud rate of 0 or less carries characters in no time (an unpaced line).
    explicit constexpr TLineTiming(const TLineForm& Form = kDeviceLine)
        : Baud(Form.BaudRate > 0 ? Form.BaudRate : 0), HalfBits(HalfBitsOf(Form)) {}
    // The device's line at another baud rate (the simulator paced at --baud).
    static constexpr TLineTiming DeviceAt(int32_t BaudRate) {
        TLineForm Form = kDeviceLine;
        Form.BaudRate = BaudRate;
        return TLineTiming(Form);
    }

    constexpr int32_t BaudRate() const { return Baud; }
    bool Paced() const { return Baud > 0; }
    // Bits a character takes (10.5 with 1.5 stop bits).
    double BitsPerChar() const { return HalfBits / 2.0; }
    // The time Count characters take, rounded up to the next nanosecond / millisecond; 0 on an
    // unpaced line.
    int64_t CharsNs(int64_t Count) const { return Up(Count * HalfBits * 1000000000LL); }
    int64_t CharsMs(int64_t Count) const { return Up(Count * HalfBits * 1000LL); }
    // The characters wholly carried in Ns nanoseconds / Ms milliseconds (rounded down); every
    // character on an unpaced line.
    int64_t CharsInNs(int64_t Ns) const { return Down(Ns * 2 * Baud, 1000000000LL); }
    int64_t CharsInMs(int64_t Ms) const { return Down(Ms * 2 * Baud, 1000LL); }

private:
    static constexpr int32_t HalfBitsOf(const TLineForm& F) {
        const int32_t Stop = F.StopBits == TStopBits::sbOneStopBit     ? 2
                             : F.StopBits == TStopBits::sbOne5StopBits ? 3
                                                                       : 4;
        return 2 * (1 + static_cast<int32_t>(F.DataBits)) +
               (F.Parity == TParityBits::prNone ? 0 : 2) + Stop;
    }
    // Units / (2 × baud), rounded up.
    int64_t Up(int64_t Units) const {
        return Baud == 0 ? 0 : (Units + 2LL * Baud - 1) / (2LL * Baud);
    }
    int64_t Down(int64_t Scaled, int64_t Unit) const {
        return Baud == 0 ? INT64_MAX : Scaled / (Unit * HalfBits);
    }

    int32_t Baud;
    int32_t HalfBits;
};

}  // namespace kv
