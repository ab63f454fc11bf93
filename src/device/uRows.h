// The rows of the parameter table, shared by the window and the command-line tool: one record per
// row, filled from the device and checked back into it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/uParams.h"

namespace kv {

inline const std::array<std::string, 2> ModeNames = {"отключен", "включен"};
inline const std::string kModeError = "Ошибка";
inline const std::string kBadIdText = "Введен некорректный ID-номер";
inline const std::string kNothingToWrite =
    "Нечего записывать: конфигурация не считана и не открыта из файла";

// How a row's cells are edited: not at all, as text, or from a drop-down list.
enum TEditKind : uint8_t { ekNone = 0, ekText = 1, ekList = 2 };

// The table's first three rows, before one row per descriptor (RowIndex 0 on): their RowIndex.
inline constexpr int32_t kAddressRow = -3;  // "Сетевой адрес"
inline constexpr int32_t kModeRow = -2;     // "Режим работы"
inline constexpr int32_t kCounterRow = -1;  // the litre counter, read only

struct TRowData {
    TEditKind Kind = ekNone;
    int32_t RowIndex = 0;  // node index - 3: kAddressRow, kModeRow, kCounterRow, 0.. descriptor
    bool Linked = false;
    std::array<std::string, 2> Cur;   // hose 1, hose 2 (UTF-8)
    std::array<std::string, 2> Orig;  // as last read from or written to the device
};

// The ID field's text as a number: a signed 32-bit decimal taken as its 32 bits, 0 when the text
// is not one ("-1" is 4294967295).
uint32_t IdFieldNumber(const std::string& Text);
// True when the ID field's text is a number IdFieldNumber reads (an empty text is none).
bool IsIdFieldNumber(const std::string& Text);
std::string IdFieldText(uint32_t ID);

class TRows {
public:
    explicit TRows(TDev& Dev);  // 3 + descriptors rows, as initialised: texts empty

    std::vector<TRowData> Rows;

    std::string RowText(int32_t NodeIndex) const;  // column 0
    void FillTree();                               // rows <- Dev; Orig := Cur
    // Dev <- ID text and rows; "" when good. A table with every hose cell empty has nothing to
    // write, whatever the ID. An ID other than Dev's drops Dev's version: it was another device's.
    std::string CheckInput(const std::string& IdText);
    bool CanEdit(int32_t NodeIndex, int32_t Column) const;  // column 1 or 2
    bool IsBold(int32_t NodeIndex, int32_t Column) const;   // Cur differs from Orig
    void AcceptWritten();                                   // Orig := Cur for every row
    bool AnyBold() const;  // some hose cell was changed and not written
    // The network address both hoses would get when their address cells give one number; none
    // when they differ or one is no number.
    std::optional<int32_t> SharedAddress() const;
    // Drop-down texts of a list row (mode row: the two mode names).
    std::vector<std::string> ListItems(int32_t NodeIndex) const;
    // Stores a committed edit; copies to the other hose when linked (unless Link is false: a
    // text that gives each hose its own, as a file does). False when unchanged.
    bool SetCell(int32_t NodeIndex, int32_t Column, const std::string& Text, bool Link = true);

private:
    // One hose cell of R into Dev: "" when good, else what is wrong with it.
    std::string CheckCell(const TRowData& R, size_t Hose);
    // A descriptor row's cell: its value text into the hose's record ("---" and empty send none).
    std::string CheckValue(const TRowData& R, size_t Hose);

    TDev& Dev;
};

}  // namespace kv
