// The device's parameter descriptors and the device itself with its two hoses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/uCommonUtils.h"
#include "protocol/u2_0.h"

namespace kv {

class TParams;

// Special value texts.
inline const std::string kUnavailable = "недоступно";
inline const std::string kNoValue = "---";

// A parameter whose value is free text (a number).
class TParam {
public:
    TParam();
    virtual ~TParam();
    TParam& Init(uint16_t Code, const std::string& Name);
    virtual std::string ValueToText(const TBytes& Value) const;
    virtual bool TextToValue(const std::string& Text, TBytes& Value) const;  // Value emptied first

    uint16_t Code = 0;
    std::string Name;
    TParams* Owner = nullptr;  // not owned
    bool Shared = false;       // one value for both hoses: the table's two cells are linked

protected:
    TBytes PadToWidth(const TBytes& Text) const;
};

// A parameter whose value is one of a fixed set of numbers, each shown by its own text.
class TLstParam : public TParam {
public:
    TLstParam();
    ~TLstParam() override;
    TLstParam& Define(uint16_t Code, const std::string& Name,
                      const std::vector<std::string>& Texts);
    TLstParam& Define(uint16_t Code, const std::string& Name, const std::vector<std::string>& Texts,
                      const std::vector<int32_t>& Values);
    std::string ValueToText(const TBytes& Value) const override;
    bool TextToValue(const std::string& Text, TBytes& Value) const override;

    std::vector<std::pair<std::string, int32_t>> Items;
};

// The owning list of descriptors.
class TParams {
public:
    TParams();
    ~TParams();
    int32_t AddParam(std::unique_ptr<TParam> Param);
    TParam* Param(int32_t Index) const;
    int32_t Count() const;

    TBase20* Engine = nullptr;  // not owned

private:
    std::vector<std::unique_ptr<TParam>> List;
};

// One hose.
struct TRk {
    uint8_t Addr = 0;
    uint8_t Mode = 0;
    TParList Pars;
    TBytes Total;
    void ClearValues();
};

// One request of WriteAll: a hose's address, its mode or one of its values.
struct TWriteStep {
    enum TKind : uint8_t { wsAddress, wsMode, wsValue };
    TKind Kind = wsAddress;
    uint8_t Hose = 0;  // 0 = hose 1, 1 = hose 2
    int32_t Par = 0;   // wsValue: the index of the record in Pars (and of its descriptor)

    bool operator==(const TWriteStep&) const = default;
};

// The configured device.
class TDev {
public:
    explicit TDev(TExchangeProc Exchange);
    ~TDev();
    TDev(const TDev&) = delete;
    TDev& operator=(const TDev&) = delete;

    [[nodiscard]] int32_t ReadID();
    [[nodiscard]] int32_t ReadVersion();
    [[nodiscard]] int32_t ReadAll();
    // AfterStep, when given, hears each step's result code as soon as its request has ended.
    using TStepHook = std::function<void(const TWriteStep& Step, int32_t Code)>;
    [[nodiscard]] int32_t WriteAll(const TStepHook& AfterStep = {});
    // The requests WriteAll sends for the hose records as they stand, in their order.
    std::vector<TWriteStep> WriteSteps() const;
    // The device's data (ID, version, hose records) as Other holds them: what another TDev, over
    // another line or thread, read or wrote.
    void CopyData(const TDev& Other);

    uint32_t ID = 0;
    // The software version read from the device ID; empty when none was read from that device.
    TBytes SoftVersion;
    std::unique_ptr<TParams> Params;
    std::unique_ptr<T20> Protocol;
    std::array<TRk, 2> Rk;
    // How many of the last WriteAll's steps the device accepted: a failure was at that step.
    size_t StepsWritten = 0;

private:
    [[nodiscard]] int32_t WriteStep(const TWriteStep& Step);
    void DefineParams();
    void InitHoses();
};

}  // namespace kv
