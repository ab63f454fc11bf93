// The device history's entries, files from outside: reading any text never throws, a refusal says
// why, and an entry read (or any table kept) is written and read back with the same ID and cells;
// an entry's name and its time and kind give each other back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "history/uHistory.h"

using namespace kv;  // the program's names

namespace {

// The table written as an entry reads back with its ID and cells, and nothing changed.
void RequireReadBack(const THistoryTable& Table, THistoryKind Kind, int64_t TimeMs) {
    THistoryTable Back;
    std::string Error;
    const bool Read =
        ParseHistoryEntry(HistoryEntryText(Table, Kind, TimeMs), "e.txt", Back, Error);
    if (Table.ID == 0) {  // an entry names its device
        Require(!Read && !Error.empty());
        return;
    }
    Require(Read);
    Require(Back.ID == Table.ID);
    Require(Back.Cells == Table.Cells);
    Require(HistoryChanges(Table, Back).empty() || Back.Version != Table.Version);
}

}  // namespace

// Input: a flag byte; bit 0: the rest is an entry's file to read, else a time, the ID, the version
// and the cells of a table to keep.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    const uint8_t Flags = In.Byte();
    const THistoryKind Kind = (Flags & 2) != 0 ? THistoryKind::hkWritten : THistoryKind::hkRead;
    // Up to the year 9999, the names' four digits.
    const auto TimeMs = static_cast<int64_t>(In.Number(0xFFFFFFFFu)) * 58000;
    const std::optional<THistoryEntry> E = ParseHistoryEntryName(HistoryEntryName(TimeMs, Kind));
    Require(E && E->TimeMs == TimeMs && E->Kind == Kind);

    if ((Flags & 1) != 0) {
        const std::string Text = In.Rest();
        Require(!ParseHistoryEntryName(Text) ||
                HistoryEntryName(ParseHistoryEntryName(Text)->TimeMs,
                                 ParseHistoryEntryName(Text)->Kind) == Text);
        THistoryTable Table;
        std::string Error;
        if (!ParseHistoryEntry(Text, "e.txt", Table, Error)) {
            Require(!Error.empty());
            return 0;
        }
        Require(Table.ID != 0 && Table.Cells.size() == HistoryRowNames().size());
        Require(HistoryChanges(Table, Table).empty());
        RequireReadBack(Table, Kind, TimeMs);
        return 0;
    }
    THistoryTable Table;
    Table.ID = In.Number(0xFFFFFFFFu);
    Table.Version = In.Text(12);
    Table.Cells.resize(HistoryRowNames().size());
    for (auto& Row : Table.Cells)
        for (auto& Cell : Row) Cell = In.Text(24);
    RequireReadBack(Table, Kind, TimeMs);
    return 0;
}
