// The parameter descriptors, their list and the device with its two hoses.
#include "device/uParams.h"

#include <string>

#include "protocol/uProtocolConst.h"

namespace kv {

// ---------------------------------------------------------------------------------------------
// TParam

TParam::TParam() = default;
TParam::~TParam() = default;

TParam& TParam::Init(uint16_t Code, const std::string& Name) {
    this->Code = Code;
    this->Name = Name;
    return *this;
}

// Display form of a stored value, undoing the zero padding that PadToWidth adds. The kUnavailable
// text is returned before the stripping, because it is a marker and not a number.
std::string TParam::ValueToText(const TBytes& Value) const {
    if (Value.empty()) return kNoValue;
    if (Value == kUnavailable) return kUnavailable;
    TBytes S = Value;
    StripLeadingZeros(S);
    return S;
}

// Accepts any text and returns true: whether it is a number is not checked here. Text must not be
// the same object as Value, which is emptied before Text is read.
bool TParam::TextToValue(const std::string& Text, TBytes& Value) const {
    Value.clear();
    Value = PadToWidth(Text);
    return true;
}

// Fills a text with zeros on the left up to the register's width, the register being the low byte
// of Code. With a width of 6, "150" becomes "000150".
TBytes TParam::PadToWidth(const TBytes& Text) const {
    const auto Low = static_cast<uint8_t>(Code & 0xFF);
    // The engine decides the width; a descriptor outside a list falls back to the protocol table.
    const int32_t Width = (Owner != nullptr && Owner->Engine != nullptr)
                              ? Owner->Engine->ValueWidth(Low)
                              : RegisterWidth(Low);
    // A width of 0 or less means no padding, and a text already longer than the width is returned
    // uncut.
    if (Width > 0 && static_cast<int32_t>(Text.size()) < Width)
        return TBytes(static_cast<size_t>(Width) - Text.size(), '0') + Text;
    return Text;
}

// ---------------------------------------------------------------------------------------------
// TLstParam

TLstParam::TLstParam() = default;
TLstParam::~TLstParam() = default;

TLstParam& TLstParam::Define(uint16_t Code, const std::string& Name,
                             const std::vector<std::string>& Texts) {
    // The empty list of values makes the full form number the texts by position, from 0.
    return Define(Code, Name, Texts, {});
}

TLstParam& TLstParam::Define(uint16_t Code, const std::string& Name,
                             const std::vector<std::string>& Texts,
                             const std::vector<int32_t>& Values) {
    Init(Code, Name);
    Items.clear();
    // Values count only when there is one for each text; otherwise the whole list is ignored and
    // every text gets its position as its number.
    const bool UseValues = Values.size() == Texts.size();
    for (size_t i = 0; i < Texts.size(); ++i)
        Items.emplace_back(Texts[i], UseValues ? Values[i] : static_cast<int32_t>(i));
    return *this;
}

std::string TLstParam::ValueToText(const TBytes& Value) const {
    if (Value.empty()) return kNoValue;
    if (Value == kUnavailable) return kUnavailable;
    int32_t N = 0;
    // A value that does not parse becomes -1, which matches nothing as long as no item is defined
    // with -1, so it ends up in the RAW form below.
    if (!TryStrToInt(Value, N)) N = -1;
    for (const auto& Item : Items)
        if (Item.second == N) return Item.first;
    // A number outside the list stays visible instead of passing for a known choice.
    return "RAW(" + Value + ")";
}

// The reverse lookup: the first item whose text matches gives the number, padded to the register's
// width. An unknown text gives false and leaves Value empty.
bool TLstParam::TextToValue(const std::string& Text, TBytes& Value) const {
    Value.clear();
    for (const auto& Item : Items) {
        if (SameText(Item.first, Text)) {
            Value = PadToWidth(std::to_string(Item.second));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TParams

TParams::TParams() = default;
TParams::~TParams() = default;

// Takes ownership and links the descriptor back to this list, through which PadToWidth reaches the
// engine. Param must not be null. The returned index is also the index of the record in each
// hose's Pars.
int32_t TParams::AddParam(std::unique_ptr<TParam> Param) {
    Param->Owner = this;
    List.push_back(std::move(Param));
    return static_cast<int32_t>(List.size()) - 1;
}

TParam* TParams::Param(int32_t Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return List[static_cast<size_t>(Index)].get();
}

int32_t TParams::Count() const {
    return static_cast<int32_t>(List.size());
}

// ---------------------------------------------------------------------------------------------
// TRk

void TRk::ClearValues() {
    // Only the texts go; the records keep their place, code and name. WriteSteps skips a record
    // with an empty text.
    for (auto& Par : Pars) Par.Text.clear();
}

// ---------------------------------------------------------------------------------------------
// TDev

TDev::TDev(TExchangeProc Exchange) {
    // The order matters: Params borrows a pointer to the engine, and InitHoses sizes the hose
    // records by the descriptors that DefineParams has added.
    Protocol = std::make_unique<T20>(std::move(Exchange));
    Params = std::make_unique<TParams>();
    Params->Engine = Protocol.get();
    DefineParams();
    InitHoses();
}

TDev::~TDev() {
    // The descriptors go first, then nothing may reach the channel any more, then the engine.
    Params.reset();
    if (Protocol) Protocol->ExchangeProc = nullptr;
    Protocol.reset();
}

void TDev::DefineParams() {
    auto P0 = std::make_unique<TLstParam>();
    P0->Define(kvp::RegDisplays, "Количество табло на сторону",
               {"отключено", "1 табло", "2 табло"});
    Params->AddParam(std::move(P0));

    auto P1 = std::make_unique<TLstParam>();
    // The device's numbers here are 6 and 7, so they are given explicitly; by position they would
    // be 0 and 1.
    P1->Define(kvp::RegPriceFormat, "Формат отображения суммы к оплате и цены",
               {"сумма 5/1, цена 2/2", "сумма 4/2, цена 2/2"}, {6, 7});
    P1->Shared = true;
    Params->AddParam(std::move(P1));
}

void TDev::InitHoses() {
    for (auto& R : Rk) {
        R.Pars.resize(static_cast<size_t>(Params->Count()));
        for (int32_t k = 0; k < Params->Count(); ++k) {
            const TParam* P = Params->Param(k);
            InitPar(R.Pars[static_cast<size_t>(k)], P->Code, "", P->Name);
        }
    }
}

int32_t TDev::ReadID() {
    uint32_t Found = 0;
    const int32_t Code = Protocol->ReadIdNumber(Found);
    if (Code != kvr::Ok) return Code;
    if (Found != ID) SoftVersion.clear();  // another device's version
    ID = Found;
    return Code;
}

// Also refreshes the address and mode of the hoses it asks. An ID of 0 stands for "not read yet".
int32_t TDev::ReadVersion() {
    if (ID == 0) {
        const int32_t Code = ReadID();
        if (Code != kvr::Ok) return Code;
    }
    int32_t Code = Protocol->ReadAddress(ID, Rk[0].Addr, Rk[0].Mode);
    if (Code != kvr::Ok) return Code;
    size_t Hose = 0;
    // The version comes from hose 1 only when its mode is 1; with any other mode hose 2, at ID +
    // 1, is asked instead.
    if (Rk[0].Mode != 1) {
        Code = Protocol->ReadAddress(ID + 1, Rk[1].Addr, Rk[1].Mode);
        if (Code != kvr::Ok) return Code;
        Hose = 1;
    }
    SoftVersion.clear();
    Code = Protocol->ReadValue(Rk[Hose].Addr, kvp::RegVersion, SoftVersion);
    if (Code != kvr::Ok) return Code;
    // The version register holds digits; a letter in it is what a line fault makes of a digit
    // (bit 6 is not covered by the check code), and is never shown.
    if (!SoftVersion.empty() && !AllDigits(SoftVersion)) {
        SoftVersion.clear();
        return kvr::ParseError;
    }
    // The point goes after the first digit: "105" becomes "1.05", while "12" stays as it is.
    if (SoftVersion.size() > 2) SoftVersion.insert(1, ".");
    return kvr::Ok;
}

int32_t TDev::ReadAll() {
    for (auto& R : Rk) R.ClearValues();
    if (ID == 0) {
        SoftVersion.clear();  // a version read that fails shows none, not an earlier device's
        const int32_t Code = ReadID();
        if (Code != kvr::Ok) return Code;
        // Its outcome does not matter to the configuration; a cancel does.
        if (ReadVersion() == kvr::Cancelled) return kvr::Cancelled;
    }
    for (uint32_t i = 0; i < Rk.size(); ++i) {
        TRk& R = Rk[i];
        int32_t Code = Protocol->ReadAddress(ID + i, R.Addr, R.Mode);
        if (Code != kvr::Ok) return Code;
        if (R.Mode != 0) {
            R.Total.clear();
            TBytes Second;
            Code = Protocol->ReadTotals(R.Addr, R.Total, Second);
            if (Code != kvr::Ok) return Code;
            Code = Protocol->ReadValues(R.Addr, R.Pars);
            if (Code != kvr::Ok && Code != kvr::Nak) return Code;
        } else {
            R.Total = kUnavailable;
            for (auto& Par : R.Pars) Par.Text = kUnavailable;
        }
    }
    return kvr::Ok;
}

// Stops at the first failure, after the hook has heard of it. StepsWritten is then the index of
// the failed step: if the fourth step fails, it is 3.
int32_t TDev::WriteAll(const TStepHook& AfterStep) {
    StepsWritten = 0;
    for (const TWriteStep& Step : WriteSteps()) {
        const int32_t Code = WriteStep(Step);
        if (AfterStep) AfterStep(Step, Code);
        if (Code != kvr::Ok) return Code;
        ++StepsWritten;
    }
    return kvr::Ok;
}

// The engine, the descriptors and the results of the last read and write stay this object's own.
// Record indexes still fit, since every TDev defines the same descriptors.
void TDev::CopyData(const TDev& Other) {
    ID = Other.ID;
    SoftVersion = Other.SoftVersion;
    Rk = Other.Rk;
}

std::vector<TWriteStep> TDev::WriteSteps() const {
    std::vector<TWriteStep> Steps;
    // Both addresses before anything else: the other requests go to the addresses just written.
    for (size_t h = 0; h < Rk.size(); ++h)
        Steps.push_back({TWriteStep::wsAddress, static_cast<uint8_t>(h), 0});
    for (size_t h = 0; h < Rk.size(); ++h) {
        const auto Hose = static_cast<uint8_t>(h);
        Steps.push_back({TWriteStep::wsMode, Hose, 0});
        // The mode itself is still written, but no values follow it. With two filled records per
        // hose and hose 2 in mode 0, the list has 2 + 3 + 1 = 6 steps.
        if (Rk[h].Mode == 0) continue;
        // As the engine's WriteValues: every record with a value, in list order.
        for (size_t k = 0; k < Rk[h].Pars.size(); ++k)
            if (!Rk[h].Pars[k].Text.empty())
                Steps.push_back({TWriteStep::wsValue, Hose, static_cast<int32_t>(k)});
    }
    return Steps;
}

int32_t TDev::WriteStep(const TWriteStep& Step) {
    const TRk& R = Rk[Step.Hose];
    switch (Step.Kind) {
        case TWriteStep::wsAddress:
            // The address is written by ID number, hose 2 having ID + 1; the mode and the values
            // then go to that address.
            return Protocol->WriteAddress(ID + Step.Hose, R.Addr);
        case TWriteStep::wsMode:
            return Protocol->WriteValue(R.Addr, kvp::RegMode, std::to_string(R.Mode));
        case TWriteStep::wsValue: {
            const TPar& P = R.Pars[static_cast<size_t>(Step.Par)];
            return Protocol->WriteValue(R.Addr, static_cast<uint8_t>(ParCode(P)), P.Text);
        }
    }
    return -1;  // undetermined: no such kind of step
}

}  // namespace kv
