// The simulator served on a serial port that the caller has opened as the device's end of a line
// (a USB adapter, one end of a null-modem pair, the host side of a virtual machine's UART).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "channel/uClock.h"
#include "channel/uSerialPort.h"
#include "common/uCommonUtils.h"
#include "sim/uSimulator.h"

namespace kv {

// The device's end of the line: the settings the tool's channel opens its port with (4800 baud,
// 7 data bits, even parity, 2 stop bits, DTR raised, RTS raised only while sending, as a device's
// RS-485 transceiver is driven).
TPortSettings DeviceLineSettings();

// Answers the request frames read from Port on Port. The line paces itself, so nothing is paced
// here; each read's replies go out in one write, within which the port's backend raises RTS.
class TSimLineServer {
public:
    TSimLineServer(TSimulator& Sim, TSerialPort& Port, TClock& Clock = RealClock());

    // One round: waits up to WaitMs for bytes, reads what came, answers every complete frame
    // (the request echoed first when the simulator echoes); false with Error when the port fails
    // (the adapter or the far end gone).
    bool Step(uint32_t WaitMs, std::string& Error);
    // Steps until Stop is set (looked at every 100 ms at least).
    bool Run(const std::atomic<bool>& Stop, std::string& Error);

    // Bytes gathered with no complete frame are dropped after this quiet time.
    uint32_t FrameGapMs = 50;

    // Bytes read and written since the server was made; may be read from another thread.
    int64_t BytesReceived() const { return Received.load(); }
    int64_t BytesSent() const { return Sent.load(); }

private:
    bool Send(const TBytes& Bytes, std::string& Error);

    TSimulator& Sim;
    TSerialPort& Port;
    TClock& Clock;
    TBytes In;            // request bytes gathered so far
    uint32_t LastIn = 0;  // tick of the last byte read
    std::atomic<int64_t> Received{0};
    std::atomic<int64_t> Sent{0};
};

}  // namespace kv
