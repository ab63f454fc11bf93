// The simulator on an opened serial port: frames gathered across reads, each read's replies in
// one write, and the port's failures ending the service with their cause.

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "protocol/uBase20.h"
#include "sim/uSimLine.h"

using namespace kv;  // the program's names

namespace {

// A port whose incoming bytes the test queues, one chunk a read; writes are recorded.
class TQueuedPort : public TSerialPort {
public:
    void Open(const std::string&, const TPortSettings&) override {}
    void Close() override {}
    bool Connected() const override { return true; }
    void ClearBuffer(bool, bool) override {}
    // A failing port throws before anything is recorded. Otherwise at most WriteLimit bytes are
    // taken, and both the record and the returned count cover just that part, so the caller can
    // notice a short write from the count.
    int32_t WriteStr(const TBytes& Str) override {
        if (WriteFails) throw EComPort("устройство отключено (write: Input/output error)", EIO);
        const size_t Taken = std::min(Str.size(), WriteLimit);
        Writes.push_back(Str.substr(0, Taken));
        return static_cast<int32_t>(Taken);
    }
    int32_t ReadStr(TBytes& Str, int32_t) override {
        Str.clear();
        // Queued chunks are handed out before the failure shows: with one request queued and
        // ReadFails set, the first read succeeds and the next one throws.
        if (In.empty() && ReadFails)
            throw EComPort("устройство отключено (read: Input/output error)", EIO);
        if (In.empty()) return 0;
        Str = In.front();
        In.pop_front();
        return static_cast<int32_t>(Str.size());
    }
    // A port about to fail reports itself readable, so that the caller goes on to ReadStr and
    // meets the exception there. With nothing queued and no failure the whole wait passes on the
    // fake clock, not in real time.
    bool WaitReadable(uint32_t Ms, TClock& Clock) override {
        if (In.empty() && !ReadFails) Clock.Sleep(Ms);
        return !In.empty() || ReadFails;
    }

    std::deque<TBytes> In;
    std::vector<TBytes> Writes;
    size_t WriteLimit = SIZE_MAX;
    bool ReadFails = false;
    bool WriteFails = false;
};

TEST(SimLineTest, RequestsCutAnywhereAreAnsweredOnceTheyAreWhole) {
    // The expected replies come from a second simulator in its default state, so working them out
    // leaves the state and counters of the one under test alone.
    TSimulator Ref;
    const TBytes Id = TBase20::BuildFrame("W1?", 0);
    const TBytes Totals = TBase20::BuildFrame("6", 2);
    struct TCase {
        const char* What;
        std::vector<std::vector<TBytes>> Steps;  // the chunks each step reads
        bool Echo;
        std::vector<TBytes> Writes;
    };
    // The request is 11 bytes: a two-byte head, three pairs, two end bytes and the check code.
    // Cutting it at 2 and 7 gives chunks of 2, 5 and 4 bytes, the second cut falling inside the
    // third pair. The noise case queues two chunks for a single step, so that step has to read
    // both to give the reply.
    const std::vector<TCase> Cases = {
        {"one read", {{Id}}, false, {Ref.Answer(Id)}},
        {"cut over three reads",
         {{Id.substr(0, 2)}, {Id.substr(2, 5)}, {Id.substr(7)}},
         false,
         {Ref.Answer(Id)}},
        {"two frames in one read: one write",
         {{Id + Totals}},
         false,
         {Ref.Answer(Id) + Ref.Answer(Totals)}},
        {"noise and a cut-off frame before one",
         {{"\x01\x55" + Id.substr(0, 6), Id}},
         false,
         {Ref.Answer(Id)}},
        {"a frame for no hose of the device", {{TBase20::BuildFrame("6", 7)}}, false, {}},
        {"echoed as it comes, the reply after the last byte",
         {{Id.substr(0, 4)}, {Id.substr(4)}},
         true,
         {Id.substr(0, 4), Id.substr(4) + Ref.Answer(Id)}},
    };
    for (const TCase& C : Cases) {
        TSimulator Sim;
        Sim.WithState([&](TSimState& S) { S.Echo = C.Echo; });
        TQueuedPort Port;
        TFakeClock Clock;
        TSimLineServer Server(Sim, Port, Clock);
        std::string Error;
        int64_t In = 0;
        for (const auto& Step : C.Steps) {
            for (const TBytes& Chunk : Step) {
                Port.In.push_back(Chunk);
                In += static_cast<int64_t>(Chunk.size());
            }
            // A step succeeds without having written anything, as after a partial frame or one for
            // another address.
            ASSERT_TRUE(Server.Step(100, Error)) << C.What << ": " << Error;
        }
        // Comparing the whole list checks how the bytes were grouped into writes as well as the
        // bytes themselves. The byte count covers all that came in, noise and unanswered frames
        // included.
        EXPECT_EQ(Port.Writes, C.Writes) << C.What;
        EXPECT_EQ(Server.BytesReceived(), In) << C.What;
    }
}

// A failing port ends the service with the port's words and their cause; a reply the port took
// only in part is no success either.
TEST(SimLineTest, PortFailuresEndTheServiceWithTheirCause) {
    const TBytes Id = TBase20::BuildFrame("W1?", 0);
    struct TCase {
        const char* What;
        bool ReadFails, WriteFails;
        size_t WriteLimit;
        std::string Said;
    };
    const std::vector<TCase> Cases = {
        {"read", true, false, SIZE_MAX,
         "устройство отключено (read: Input/output error): связь с адаптером потеряна"},
        {"write", false, true, SIZE_MAX,
         "устройство отключено (write: Input/output error): связь с адаптером потеряна"},
        {"short write", false, false, 3, "the port took 3 of "},
    };
    for (const TCase& C : Cases) {
        TSimulator Sim;
        TQueuedPort Port;
        TFakeClock Clock;
        TSimLineServer Server(Sim, Port, Clock);
        // The queued request gives the server a reply to write, without which the two write cases
        // would never reach WriteStr.
        Port.In.push_back(Id);
        Port.ReadFails = C.ReadFails;
        Port.WriteFails = C.WriteFails;
        Port.WriteLimit = C.WriteLimit;
        std::string Error;
        // Stop stays false throughout, so Run has to return because of the port and not because it
        // was told to.
        const std::atomic<bool> Stop{false};
        EXPECT_FALSE(Server.Run(Stop, Error)) << C.What;
        // rfind with position 0 matches at the start alone, which makes this a prefix test; the
        // short-write text goes on after the part given here.
        EXPECT_EQ(Error.rfind(C.Said, 0), 0u) << C.What << ": " << Error;
    }
}

}  // namespace
