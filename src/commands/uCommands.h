// The device commands of the window and the command-line tool: each opens the port, runs its
// steps, closes the port whatever happens and returns what the front end shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channel/uCanal.h"
#include "device/uParams.h"
#include "device/uRows.h"
#include "history/uHistory.h"

namespace kv {

// What a command does to a text field of the front end.
enum class TFieldChange : uint8_t { fcKeep, fcSet, fcClear };

// A field's new state: left as it is, replaced by Text, or emptied.
struct TFieldUpdate {
    TFieldChange Change = TFieldChange::fcKeep;
    std::string Text;  // the new text when Change is fcSet

    bool operator==(const TFieldUpdate&) const = default;
};

// A hose cell the device took at a write: its node, its column (1 or 2) and the text written.
struct TAcceptedCell {
    int32_t Node = 0;
    int32_t Column = 0;
    std::string Text;

    bool operator==(const TAcceptedCell&) const = default;
};

// What a write left in the device at one of its steps, as far as the command knows it.
enum class TStepState : uint8_t {
    ssWritten,      // the device holds the value written (read back, or acknowledged cleanly)
    ssUnconfirmed,  // the device may or may not hold it
    ssNotWritten,   // the device was read back holding another value
    ssNotSent,      // the write stopped before this request went out: the device holds what it held
};

// One step of a write with its outcome. When the device was read back, Value is the text written
// and Held the device's text where it differs, both as the table shows them.
struct TStepReport {
    TWriteStep Step;
    TStepState State = TStepState::ssNotWritten;
    bool ReadBack = false;  // State comes from reading the device, not from its answers
    std::string Value;
    std::string Held;

    bool operator==(const TStepReport&) const = default;
};

// A cell where the table and the device differ: its node, its column (1 or 2), the table's text
// and the device's, as the table shows them.
struct TCellDifference {
    int32_t Node = 0;
    int32_t Column = 0;
    std::string Table;
    std::string Device;

    bool operator==(const TCellDifference&) const = default;
};

// Where a command keeps the configurations it read and wrote. A command keeps every successful
// read of the whole configuration and every write; without History it keeps nothing. With
// Backup a write first reads and keeps what the device holds (one read more), so that the
// configuration the device held before the write is in the history. Every entry carries the
// software version read from the device of its ID, by the command or one before it, when known.
// What a command on the built-in simulator's port reads and writes goes to the simulator's own
// folders (HistorySourceOf), never among a real device's entries of the same ID.
struct THistoryUse {
    const THistory* History = nullptr;
    bool Backup = true;
};

// The history a command on Port keeps its entries in: the simulator's for the built-in
// simulator's port ("Симулятор" in any letter case, or "sim"), a device's for any other.
THistorySource HistorySourceOf(const std::string& Port);

// A running command's link to its front end: the step about to be sent, in plain words, and a
// cancel that the front end may ask for from another thread. A cancelled command stops before its
// next exchange and says so, and what it had done.
struct TCommandControl {
    std::function<void(const std::string& Step)> Progress;  // on the command's thread
    std::atomic<bool> Cancel = false;
};

// The outcome of one command.
struct TCommandResult {
    bool Ok = false;      // every step succeeded
    bool Opened = false;  // the port was opened, so the steps ran
    // The status line's text: a failure's message, or the success's text ("" when a success shows
    // none).
    std::string Status;
    uint32_t ID = 0;  // the device's ID, found or used, after a success
    TFieldUpdate IdField;
    TFieldUpdate Version;
    bool TableFilled = false;  // the rows were filled from the device
    bool Cancelled = false;    // stopped by TCommandControl::Cancel
    // A write whose every step the device acknowledged, but whose read back could not confirm
    // all of it (the read failed, or did not bring a value): Ok, and told as not confirmed.
    bool Unconfirmed = false;
    // The cells the device took: every one of a successful write; of a write that failed, was
    // cancelled or differed, those read back as written, or without a read back those whose
    // request the device acknowledged on a clean line.
    std::vector<TAcceptedCell> Accepted;
    // A write that sent anything: every step with what the device holds after it, when known.
    std::vector<TStepReport> Steps;
    // "Сравнить с устройством": every cell where the table differs from the device.
    std::vector<TCellDifference> Differences;
    // Why what the command read or wrote could not be kept ("" when all was kept): never a
    // failure of the command itself.
    std::string HistoryNote;
};

// "Считать": the ID of the single device on the line (the ID field is not read), then its
// version; a failed version read empties the version field without a message.
TCommandResult ReadIDCommand(TDev& Dev, TCanal& Canal, TCommandControl* Control = nullptr);
// Double click on the version field: the version of the device of the ID field (empty or 0: the
// ID is asked of the line first and shown, also when the version read then fails). An ID field
// that is not empty and no number is refused with "Введен некорректный ID-номер", nothing sent;
// so by "Считать все".
TCommandResult ReadVersionCommand(TDev& Dev, TCanal& Canal, const std::string& IdText,
                                  TCommandControl* Control = nullptr);
// "Считать все": the whole configuration into Rows (the rows over Dev). With the ID field empty or
// 0 the ID is asked of the line, and the ID and version fields are set; otherwise both are left.
// An ID under which no device answers the first request is told so, with what to try ("Считать"
// reads the ID of the one device on the line); so by the version read and the comparison.
TCommandResult ReadAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                              TCommandControl* Control = nullptr, const THistoryUse& Keep = {});
// "Записать все": the ID field and Rows (the rows over Dev) checked into Dev, nothing sent when the
// check fails, then written; each hose cell as it stands (the linked row's two values each its
// own). Value cells that are not sent (their hose switched off, or no value in them) are named as
// not written and not accepted. A write that fails or is cancelled part-way reads the
// configuration back and says what the device holds by hose and row; when it cannot be read, what
// the answers tell: taken (acknowledged on a clean line, and accepted), not confirmed (no answer,
// or a refusal a fault may have made), not sent. An empty table is refused as nothing to write;
// no device answering the write's first request under the ID is told with what to try. With
// Verify the configuration is read back after the write: a cell the device holds otherwise fails
// the command and is named; a read back that fails or does not bring a value leaves the write
// Unconfirmed; a success fills Rows with what the device holds (TableFilled), the cells it left
// keeping their texts. Without Verify a success accepts every cell written. With Keep's backup the
// device is read and kept before anything is written; a backup read that fails is told in
// HistoryNote and the write goes on. Every read of these commands reads once: the channel confirms
// an answer whose owner is in doubt.
TCommandResult WriteAllCommand(TDev& Dev, TRows& Rows, TCanal& Canal, const std::string& IdText,
                               bool Verify = true, TCommandControl* Control = nullptr,
                               const THistoryUse& Keep = {});
// "Сравнить с устройством": reads the device of the ID field (empty or 0: the ID is asked of the
// line and the ID and version fields set, as by "Считать все") and compares it with Rows' texts,
// cell by cell; nothing is written and Rows stay. A cell the table leaves empty, and the litre
// counter, are not compared. Succeeds when the device was read, whether it differs or not.
TCommandResult CompareCommand(TDev& Dev, const TRows& Rows, TCanal& Canal,
                              const std::string& IdText, TCommandControl* Control = nullptr,
                              const THistoryUse& Keep = {});
// The differences of a comparison in words: "Рукав 2 — Сетевой адрес: в таблице «6», в
// устройстве «7»", joined by "; ".
std::string ComparisonText(const TRows& Rows, const std::vector<TCellDifference>& Differences);

// Added to a failure when echo suppression dropped bytes that were not the request.
extern const std::string kEchoHint;
// Added after "Устройство с ID-номером N не отвечает. " (no device answered under the ID given).
// Both advise the window's own controls: a front end with others puts its words in their place.
extern const std::string kReadIdHint;

// Marks the accepted cells as the device's texts: a cell not edited since shows no longer bold.
void AcceptCells(TRows& Rows, const std::vector<TAcceptedCell>& Cells);

}  // namespace kv
