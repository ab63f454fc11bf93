// The device history: every configuration read from or written to a device, kept as one file in
// the table form that `kvset540-cli read-all` prints, in one folder per device ID, the newest
// kHistoryLimit entries of each device. The built-in simulator's configurations are kept apart,
// in folders of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/uRows.h"

namespace kv {

// Whether an entry is a configuration read from the device or one written to it.
enum class THistoryKind : uint8_t { hkRead, hkWritten };

// The most entries kept per device: the oldest go once a newer one is kept.
inline constexpr size_t kHistoryLimit = 200;
// What a front end says when history could not be kept, before the reason.
inline const std::string kHistoryNotKept = "История устройства не сохранена";

// A configuration as an entry holds it: the device's ID, its software version ("" when the
// command that kept it did not read it) and the table's hose cells in row order.
struct THistoryTable {
    uint32_t ID = 0;
    std::string Version;
    std::vector<std::array<std::string, 2>> Cells;

    bool operator==(const THistoryTable&) const = default;
};

// Whose configurations a folder holds: a device on a serial line, or the built-in simulator. The
// simulator answers under an ID a real device may have as well (its default, 12345, is a common
// one), so neither's entries may be taken for the other's.
enum class THistorySource : uint8_t { hsDevice, hsSimulator };

// A folder of entries: one source's under one ID.
struct THistoryDevice {
    uint32_t ID = 0;
    THistorySource Source = THistorySource::hsDevice;

    auto operator<=>(const THistoryDevice&) const = default;
};

// One entry of a device's folder, as its file name tells it.
struct THistoryEntry {
    std::filesystem::path Path;
    std::string Name;    // "20261226-024116.123Z-read.txt": the UTC time and the kind
    int64_t TimeMs = 0;  // milliseconds since 1970-01-01 00:00 UTC
    THistoryKind Kind = THistoryKind::hkRead;
    THistoryDevice Device;  // the folder it was listed from
};

// The cells of Rows (as shown, Cur) with the device's ID and version.
THistoryTable HistoryTableOf(const TRows& Rows, uint32_t ID, const std::string& Version);
// The entry's cells into Rows' texts (Cur), row by row.
void HistoryTableInto(const THistoryTable& Table, TRows& Rows);
// The row texts of the table, in order (the rows of a device with no line).
const std::vector<std::string>& HistoryRowNames();

// The device a history folder's name stands for: an ID's decimal text exactly, not 0; none for
// any other name.
std::optional<uint32_t> HistoryDeviceOf(const std::string& Name);
// A folder's name: the ID's decimal text for a device, "sim-" and that text for the simulator
// (a name no device's folder can have).
std::string HistoryFolderName(const THistoryDevice& Device);
// The folder a name stands for: exactly a name HistoryFolderName gives; none for any other.
std::optional<THistoryDevice> HistoryFolderOf(const std::string& Name);
// An entry as the lists name it: its folder's name, "/" and its file's name
// ("sim-12345/20261226-024116.123Z-read.txt").
std::string HistoryEntryRef(const THistoryEntry& Entry);
// An entry's file name for its time and kind; and the entry a file name stands for (none for a
// name that is not exactly such a name).
std::string HistoryEntryName(int64_t TimeMs, THistoryKind Kind);
std::optional<THistoryEntry> ParseHistoryEntryName(const std::string& Name);
// "считано" or "записано".
const std::string& HistoryKindText(THistoryKind Kind);
// What the lists say of an entry: its kind, and of the simulator's entries that they are its:
// "считано", "записано (симулятор)".
std::string HistoryWhatText(const THistoryEntry& Entry);
// The simulator's mark in the lists.
inline const std::string kHistorySimulatorText = "симулятор";
// The time in the computer's local time: "26.12.2026 05:41:16".
std::string HistoryTimeText(int64_t TimeMs);

// An entry's file: a "#" line saying what it is and when, then the aligned table as read-all
// prints it, so write-all takes the file as it is.
std::string HistoryEntryText(const THistoryTable& Table, THistoryKind Kind, int64_t TimeMs);
// Reads an entry's text (a file from outside: any bytes; it never throws). Name names it in
// Error (Russian, with the line at fault). An entry must give a valid ID.
bool ParseHistoryEntry(const std::string& Text, const std::string& Name, THistoryTable& Table,
                       std::string& Error);
// The same from a file; a file larger than any entry, and a name that is no regular file (a
// link, a pipe, a folder), are refused unread.
bool ReadHistoryEntry(const std::filesystem::path& Path, THistoryTable& Table, std::string& Error);

// True for a row that is kept but is no configuration: the litre counter, which the dispenser
// counts up; it is neither compared nor written.
bool IsReadingRow(const TRowData& Row);
// What changed from Before to After, one text per change, in the table's words: "Рукав 2:
// Сетевой адрес 6 → 7" ("—" for an empty cell); a row one for both hoses once, without the hose;
// "Версия ПО: 1.01 → 1.02" when both carry a version; "ID-номер: 5 → 6". Empty when the
// configurations are the same.
std::vector<std::string> HistoryChanges(const THistoryTable& Before, const THistoryTable& After);

// One entry of a device's list: read, or damaged with the reason; what changed is against the
// next older entry that could be read.
struct THistoryListed {
    THistoryEntry Entry;
    bool Read = false;
    std::string Error;   // a damaged entry's reason (Russian, naming the file)
    bool First = false;  // read, and no older entry could be read
    std::vector<std::string> Changes;
};

// The history of every device in one folder: Root/<ID>/<entry name>, and the simulator's in
// Root/sim-<ID>/<entry name>. What takes an ID alone is the device's.
class THistory {
public:
    explicit THistory(std::filesystem::path Root) : Folder(std::move(Root)) {}
    // The user's history: <the user's data folder>/history (empty when no data folder is known).
    static THistory User();

    const std::filesystem::path& Root() const { return Folder; }
    std::filesystem::path DeviceFolder(uint32_t ID) const;
    std::filesystem::path DeviceFolder(const THistoryDevice& Device) const;

    // Keeps Table as its device's newest entry at TimeMs, or just after the newest entry when
    // that is later (a clock set back keeps the order). A reading with the same configuration
    // as the newest entry is not kept again (true, Kept false). The file is written whole and
    // never over another's: a name another program keeps at the same time is left to it. The
    // oldest entries beyond kHistoryLimit, and what a killed keep left an hour ago, are then
    // removed. False with Error (Russian, naming the file) when nothing could be kept.
    bool Keep(const THistoryTable& Table, THistoryKind Kind, int64_t TimeMs, std::string& Error,
              bool* Kept = nullptr) const;
    // The same in Source's folder of the table's ID.
    bool Keep(THistorySource Source, const THistoryTable& Table, THistoryKind Kind, int64_t TimeMs,
              std::string& Error, bool* Kept = nullptr) const;
    // The device's entries, oldest first; other files of its folder are left out, and so is
    // every entry name that is no regular file (a link, a pipe, a folder).
    std::vector<THistoryEntry> List(uint32_t ID) const;
    std::vector<THistoryEntry> List(const THistoryDevice& Device) const;
    // The device's entries, oldest first, each read, with what changed.
    std::vector<THistoryListed> Review(uint32_t ID) const;
    std::vector<THistoryListed> Review(const THistoryDevice& Device) const;
    // The entries of the device ID and of the simulator under ID together, oldest first; what
    // changed is against the next older entry of the same folder.
    std::vector<THistoryListed> ReviewAll(uint32_t ID) const;
    // The IDs that have a folder of entries, in ascending order.
    std::vector<uint32_t> Devices() const;
    // Every folder of entries, the devices' and the simulator's, by ID, a device's before the
    // simulator's of the same ID.
    std::vector<THistoryDevice> Folders() const;
    // The entry a list names: "<folder>/<name>" (HistoryEntryRef, either slash), or a name alone
    // with an ID: the device's entry of that name, else the simulator's. None when the folder or
    // the entry is not there.
    std::optional<THistoryEntry> Find(const std::string& Ref, uint32_t ID = 0) const;

private:
    std::filesystem::path Folder;
};

// Milliseconds since 1970-01-01 00:00 UTC, now.
int64_t HistoryNowMs();

}  // namespace kv
