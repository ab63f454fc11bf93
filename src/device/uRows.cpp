// The parameter table's rows: filled from the device, edited, and checked back into it.
#include "device/uRows.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

// These texts are indexed by node, so their order must follow RowIndex: node 0 is -3, the address;
// node 1 is -2, the mode; node 2 is -1, the counter.
const std::array<std::string, 3> kFixedRowTexts = {"Сетевой адрес", "Режим работы",
                                                   "Суммарный литровый счетчик"};
// Node minus this count is the RowIndex, so node 3 is descriptor 0. It must equal the length of
// kFixedRowTexts, and the case labels -3 to -1 in this class depend on it.
constexpr int32_t kFixedRows = 3;

// A cell that holds a value to write: not empty, "---" or "недоступно".
bool IsValueText(const std::string& Cell) {
    return !Cell.empty() && Cell != kNoValue && Cell != kUnavailable;
}

// Callers check this before taking Column - 1 as the index into Cur and Orig.
bool IsHoseColumn(int32_t Column) {
    return Column == 1 || Column == 2;
}

// The ID field's text as a number into ID; false when it is none.
bool TryIdFieldNumber(const std::string& Text, uint32_t& ID) {
    int32_t Signed = 0;
    if (TryStrToInt(Text, Signed)) {
        ID = static_cast<uint32_t>(Signed);
        return true;
    }
    // The field shows an ID as unsigned: such a text must read back as the same ID.
    int64_t Wide = 0;
    // "4294967295" does not fit a signed 32-bit number and is taken here. The upper bound refuses
    // "4294967296", which the cast would turn into 0.
    if (TryStrToInt64(Text, Wide) && Wide >= 0 && Wide <= std::numeric_limits<uint32_t>::max()) {
        ID = static_cast<uint32_t>(Wide);
        return true;
    }
    return false;
}

}  // namespace

// A result of 0 stands both for the text "0" and for a text that is no number; IsIdFieldNumber
// tells the two apart.
uint32_t IdFieldNumber(const std::string& Text) {
    uint32_t ID = 0;
    return TryIdFieldNumber(Text, ID) ? ID : 0;
}

bool IsIdFieldNumber(const std::string& Text) {
    uint32_t ID = 0;
    return TryIdFieldNumber(Text, ID);
}

std::string IdFieldText(uint32_t ID) {
    return std::to_string(ID);
}

TRows::TRows(TDev& Dev) : Dev(Dev) {
    const int32_t Count = kFixedRows + Dev.Params->Count();
    Rows.resize(static_cast<size_t>(Count));
    for (int32_t Node = 0; Node < Count; ++Node) {
        TRowData& R = Rows[static_cast<size_t>(Node)];
        R.RowIndex = Node - kFixedRows;
        switch (R.RowIndex) {
            case kAddressRow:
                R.Kind = ekText;
                break;
            case kModeRow:
                R.Kind = ekList;
                break;
            case kCounterRow:
                R.Kind = ekNone;
                break;
            default:
                R.Kind = dynamic_cast<const TLstParam*>(Dev.Params->Param(R.RowIndex)) != nullptr
                             ? ekList
                             : ekText;
                break;
        }
        const TParam* P = R.RowIndex >= 0 ? Dev.Params->Param(R.RowIndex) : nullptr;
        R.Linked = P != nullptr && P->Shared;
    }
}

std::string TRows::RowText(int32_t NodeIndex) const {
    if (NodeIndex < 0) return "";
    if (NodeIndex < kFixedRows) return kFixedRowTexts[static_cast<size_t>(NodeIndex)];
    const TParam* P = Dev.Params->Param(NodeIndex - kFixedRows);
    return P != nullptr ? P->Name : "";
}

void TRows::FillTree() {
    for (TRowData& R : Rows) {
        for (size_t h = 0; h < 2; ++h) {
            const TRk& Rk = Dev.Rk[h];
            switch (R.RowIndex) {
                case kAddressRow:
                    R.Cur[h] = std::to_string(Rk.Addr);
                    break;
                case kModeRow:
                    R.Cur[h] = Rk.Mode <= 1 ? ModeNames[Rk.Mode] : kModeError;
                    break;
                case kCounterRow:
                    R.Cur[h] = Rk.Total;
                    break;
                default: {
                    const TParam* P = Dev.Params->Param(R.RowIndex);
                    const auto i = static_cast<size_t>(R.RowIndex);
                    R.Cur[h] = (P != nullptr && i < Rk.Pars.size())
                                   ? P->ValueToText(Rk.Pars[i].Text)
                                   : kNoValue;
                    break;
                }
            }
        }
        R.Orig = R.Cur;
    }
}

std::string TRows::CheckInput(const std::string& IdText) {
    const bool Empty = std::all_of(Rows.begin(), Rows.end(), [](const TRowData& R) {
        return R.Cur[0].empty() && R.Cur[1].empty();
    });
    if (Empty) return kNothingToWrite;
    const uint32_t N = IdFieldNumber(IdText);
    if (N == 0) return kBadIdText;
    // The version read is that of the device read: another ID is another device.
    if (N != Dev.ID) Dev.SoftVersion.clear();
    Dev.ID = N;
    for (const TRowData& R : Rows) {
        for (size_t h = 0; h < 2; ++h) {
            const std::string Error = CheckCell(R, h);
            if (!Error.empty()) return Error;
        }
    }
    return "";
}

std::string TRows::CheckCell(const TRowData& R, size_t Hose) {
    TRk& Rk = Dev.Rk[Hose];
    const std::string& Cell = R.Cur[Hose];
    switch (R.RowIndex) {
        case kAddressRow: {
            int32_t Addr = 0;
            if (!TryStrToInt(Cell, Addr)) return "'" + Cell + "' is not a valid integer value";
            // A byte is sent: anything outside the line's addresses would become another.
            if (Addr < 1 || Addr > 255) return "Сетевой адрес должен быть числом от 1 до 255";
            Rk.Addr = static_cast<uint8_t>(Addr);
            return "";
        }
        case kModeRow:
            if (Cell != ModeNames[0] && Cell != ModeNames[1])
                return "Не введен режим работы рукава";
            Rk.Mode = Cell == ModeNames[0] ? 0 : 1;
            return "";
        case kCounterRow:
            return "";
        default:
            return CheckValue(R, Hose);
    }
}

std::string TRows::CheckValue(const TRowData& R, size_t Hose) {
    TRk& Rk = Dev.Rk[Hose];
    const TParam* P = Dev.Params->Param(R.RowIndex);
    const auto i = static_cast<size_t>(R.RowIndex);
    if (P == nullptr || i >= Rk.Pars.size()) return "";
    TBytes& Text = Rk.Pars[i].Text;
    Text.clear();
    // Each cell as it stands (a device may hold two values in the linked row, and a read shows
    // both); an empty cell of the linked row takes the other's.
    const std::string& Cell = R.Cur[Hose];
    const std::string& Value = R.Linked && Cell.empty() ? R.Cur[1 - Hose] : Cell;
    if (!IsValueText(Value)) return "";
    if (!P->TextToValue(Value, Text))
        return "Введено некорректное значение параметра\r\n" + P->Name;
    return "";
}

// A cell showing kUnavailable may still be edited; kNoValue and the counter row may not.
bool TRows::CanEdit(int32_t NodeIndex, int32_t Column) const {
    if (!IsHoseColumn(Column) || NodeIndex < 0 || NodeIndex >= static_cast<int32_t>(Rows.size()))
        return false;
    const TRowData& R = Rows[static_cast<size_t>(NodeIndex)];
    return R.Kind != ekNone && R.Cur[static_cast<size_t>(Column - 1)] != kNoValue;
}

bool TRows::IsBold(int32_t NodeIndex, int32_t Column) const {
    if (!IsHoseColumn(Column) || NodeIndex < 0 || NodeIndex >= static_cast<int32_t>(Rows.size()))
        return false;
    const TRowData& R = Rows[static_cast<size_t>(NodeIndex)];
    const auto h = static_cast<size_t>(Column - 1);
    // Texts are compared, so typing the old text back removes the mark.
    return R.Cur[h] != R.Orig[h];
}

// For use after a successful write: the shown texts become the base for IsBold and AnyBold without
// a new read.
void TRows::AcceptWritten() {
    for (TRowData& R : Rows) R.Orig = R.Cur;
}

bool TRows::AnyBold() const {
    return std::any_of(Rows.begin(), Rows.end(), [](const TRowData& R) { return R.Cur != R.Orig; });
}

std::optional<int32_t> TRows::SharedAddress() const {
    if (Rows.empty()) return std::nullopt;
    const TRowData& R = Rows.front();  // the network-address row
    int32_t A = 0, B = 0;
    // Numbers are compared, not texts. No range is checked here, so "300" in both cells gives 300;
    // CheckInput is what limits the address.
    if (!TryStrToInt(R.Cur[0], A) || !TryStrToInt(R.Cur[1], B) || A != B) return std::nullopt;
    return A;
}

std::vector<std::string> TRows::ListItems(int32_t NodeIndex) const {
    std::vector<std::string> Texts;
    if (NodeIndex < 0 || NodeIndex >= static_cast<int32_t>(Rows.size())) return Texts;
    const TRowData& R = Rows[static_cast<size_t>(NodeIndex)];
    if (R.Kind != ekList) return Texts;
    if (R.RowIndex == kModeRow) return {ModeNames.begin(), ModeNames.end()};
    if (const auto* L = dynamic_cast<const TLstParam*>(Dev.Params->Param(R.RowIndex)))
        for (const auto& Item : L->Items) Texts.push_back(Item.first);
    return Texts;
}

bool TRows::SetCell(int32_t NodeIndex, int32_t Column, const std::string& Text, bool Link) {
    if (!IsHoseColumn(Column) || NodeIndex < 0 || NodeIndex >= static_cast<int32_t>(Rows.size()))
        return false;
    TRowData& R = Rows[static_cast<size_t>(NodeIndex)];
    const auto h = static_cast<size_t>(Column - 1);
    if (R.Cur[h] == Text) return false;
    R.Cur[h] = Text;
    if (R.Linked && Link) R.Cur[1 - h] = Text;
    return true;
}

}  // namespace kv
