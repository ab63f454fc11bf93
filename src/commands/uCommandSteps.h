// The parts the device commands share, internal to the commands' library (the front ends include
// commands/uCommands.h): the frame around the port, the step names told to the front end, a failed
// device operation's status, the ID field's rule, the whole read and the history's entries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/uCommands.h"

namespace kv::cmd {

inline const std::string kHeadReadAll = "Ошибка при чтении конфигурации";
inline const std::array<std::string, 2> kHoseNames = {"Рукав 1", "Рукав 2"};

// Names the step a request belongs to, from the request and what the command has done so far.
class TStepNames {
public:
    explicit TStepNames(const TDev& Dev) : Dev(Dev) {}
    // A write: its requests are Steps in order; Dev.StepsWritten tells which one is next.
    void Writing(const std::vector<TWriteStep>* WriteSteps) { Steps = WriteSteps; }
    void Verifying() {
        Steps = nullptr;
        Verify = true;
    }
    std::string Name(const TBytes& Request);

private:
    const TDev& Dev;
    const std::vector<TWriteStep>* Steps = nullptr;
    bool Verify = false;
    size_t Hose = 0;
};

// Asks the control before each exchange of a command: a cancel stops it, else the step is told.
class TExchangeWatch {
public:
    TExchangeWatch(TCanal& Canal, TCommandControl* Control, TStepNames& Names);
    ~TExchangeWatch();
    // From here on a cancel is not heard: what the command still does must be done.
    void IgnoreCancel() { Canal.SetCancel(nullptr); }
    TExchangeWatch(const TExchangeWatch&) = delete;
    TExchangeWatch& operator=(const TExchangeWatch&) = delete;

private:
    TCanal& Canal;
};

// A command's steps: they fill in the result and say whether all of them succeeded.
using TSteps = std::function<bool(TCommandResult&, TExchangeWatch&)>;

// Opens the port, runs Steps with the control watching every exchange and closes the port; a
// port that cannot be opened, or an exception of a step, ends the command with its message. A
// failure during which echo suppression dropped bytes that were not the request says so.
TCommandResult RunOnPort(TCanal& Canal, TCommandControl* Control, TStepNames& Names,
                         const TSteps& Steps);

// The status text of a failed device operation: the code's message with the command's heading,
// then Addition (what the failure leaves behind, "" for nothing). Every failed device operation of
// every command is told by this one function.
std::string FailureStatus(int32_t Code, const std::string& Heading, const TCanal& Canal,
                          const std::string& Addition);
// True for success; otherwise false, with the message of the failed device operation.
bool Succeeded(int32_t Code, const std::string& Heading, const TCanal& Canal, TCommandResult& R,
               const std::string& Addition = {});

TFieldUpdate SetTo(std::string Text);

// The ID field's number into the device and N; 0 (an empty field or 0) lets the device ask the
// line for its ID. A field with a text that is no number refuses the command: false, with its
// message, and nothing is sent.
bool TakeIdField(TDev& Dev, const std::string& IdText, TCommandResult& R, uint32_t& N);

// True when the first request of an operation for the ID the user gave (N, not 0) went
// unanswered: no device answers under that ID. Before is the channel's count of exchanges before
// the operation; the first request of a read or a write under an ID is addressed by that ID.
bool NoDeviceUnderId(int32_t Code, uint32_t N, const TCanal& Canal, uint32_t Before);
// The failure of a command whose ID no device answers under, with what to try: after a change of
// port or device the ID field may still hold the last device's number.
std::string NoDeviceText(uint32_t ID);

// The table's node of a write step's row.
size_t NodeOf(const TRows& Rows, const TWriteStep& Step);

// Reads the whole configuration of the device Dev.ID into Table, Dev's ID and hose records left
// as they were. Returns the read's code.
int32_t ReadTable(TDev& Dev, THistoryTable& Table);

// A read of the whole configuration for the ID field: the field checked, the device read into
// Dev's records; with the ID asked of the line (N 0) the ID and version fields set. False with
// the failure's status under Heading, with Kept after a cancel ("" for nothing).
bool ReadWholeDevice(TDev& Dev, const TCanal& Canal, const std::string& IdText,
                     const std::string& Heading, const std::string& Kept, TCommandResult& R,
                     uint32_t& N);

// Adds why something was not kept to the result's note.
void AddHistoryNote(TCommandResult& R, const std::string& Note);
// Keeps Table in the history of Keep, if any, in the folder of the channel's port's source; a
// failure is told in the result's note.
void KeepEntry(const THistoryUse& Keep, const TCanal& Canal, const THistoryTable& Table,
               THistoryKind Kind, TCommandResult& R);

}  // namespace kv::cmd
