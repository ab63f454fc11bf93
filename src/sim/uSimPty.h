// The simulator served on a pseudo-terminal (POSIX only): a client opens SlavePath() as its
// serial port and talks to the TSimulator behind it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "channel/uLineTiming.h"
#include "common/uCommonUtils.h"
#include "sim/uSimulator.h"

namespace kv {

// Takes every complete request frame from the front of In, in order, and returns the simulator's
// replies to them one after another; what may still become a frame stays in In.
TBytes AnswerFrames(TSimulator& Sim, TBytes& In);

// Serves request frames from a pseudo-terminal's master side as a device on a half-duplex line
// at the line's rate: a request takes its character times to arrive, and the reply is sent at
// the same pace once the request's last byte is in.
class TSimPtyServer {
public:
    // BaudRate paces both directions on the device's line (11 bits a character); 0 answers at
    // once, unpaced.
    explicit TSimPtyServer(TSimulator& Sim, int32_t BaudRate = kDeviceLine.BaudRate);
    ~TSimPtyServer();
    TSimPtyServer(const TSimPtyServer&) = delete;
    TSimPtyServer& operator=(const TSimPtyServer&) = delete;

    // Makes the pseudo-terminal pair with the client's side in raw mode.
    bool Open(std::string& Error);
    void Close();
    const std::string& SlavePath() const { return Slave; }

    // Answers requests until Stop is set; returns false with Error when the terminal fails.
    bool Run(const std::atomic<bool>& Stop, std::string& Error);

    // A client that ended without closing its port (a crash, kill -9) leaves the terminal's
    // exclusive flag set, which locks every later client out: lifts the flag once no client holds
    // the port's lock. Run calls it while the line is idle.
    void ReleaseStaleExclusive();

    // Bytes collected with no complete frame are dropped after this pause.
    std::chrono::milliseconds FrameGap{50};

    // Bytes read from the client and bytes written to it (echo included) since Open; may be read
    // from another thread while Run serves.
    int64_t BytesReceived() const { return Received.load(); }
    int64_t BytesSent() const { return Sent.load(); }

private:
    using TTime = std::chrono::steady_clock::time_point;
    // How reading what the terminal holds ended.
    enum class TReadEnd : uint8_t {
        reDrained,  // all read
        reHungUp,   // no client holds the terminal
        reFailed,   // the terminal failed (Error says how)
    };
    // One round after poll: read what came (Events: poll's revents), answer complete frames,
    // write what is due; false with Error when the terminal fails.
    bool Serve(short Events, std::string& Error);
    TReadEnd ReadAll(TTime Now, std::string& Error);
    void Take(const TBytes& Got, TTime Now);  // bytes from the client, echoed when asked
    void Forget();                            // drops the half-done exchange
    void Assemble(TTime Now);
    void Queue(const TBytes& Bytes, TTime Start);
    TTime CharTimes(TTime From, int64_t Count) const;  // From + Count character times
    bool Flush(TTime Now, std::string& Error);
    std::chrono::nanoseconds NextTimeout(TTime Now) const;

    TSimulator& Sim;
    TLineTiming Line;  // the device's line at the baud rate asked
    int Master = -1;
    int KeepSlave = -1;  // held open so that a client's close does not hang up the master
    std::string Slave;
    TBytes In;  // request bytes gathered so far
    TTime LastIn{};
    TTime InStart{};       // when the first byte of the bytes arriving back to back was read
    int64_t InCount = 0;   // bytes arriving back to back from InStart: the last is in at
                           // InStart + InCount character times
    TBytes Out;            // echo and reply bytes not yet written
    TTime OutStart{};      // when the character time of Out's first byte began
    int64_t OutDone = 0;   // bytes of the current stream already written (for the schedule)
    bool Blocked = false;  // the terminal's buffer is full: wait until it takes more
    std::atomic<int64_t> Received{0};
    std::atomic<int64_t> Sent{0};
};

}  // namespace kv
