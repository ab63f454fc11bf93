// The report of a write, internal to the commands' library: what the device's answers alone tell
// of each step, and the report's texts by hose and row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/uCommands.h"
#include "common/uCommonUtils.h"

namespace kv::cmd {

// One write step as its request went: its code, and whether the request went out.
struct TStepAnswer {
    int32_t Code = kvr::Ok;
    bool Sent = false;
};

// A value cell that a write does not send: its hose is switched off, or it holds no value.
struct TLeftCell {
    size_t Node = 0;
    size_t Hose = 0;
    bool HoseOff = false;
};

// What the device's answers alone tell of each step of a write that stopped part-way. An ACK is
// taken at its word while no stray bytes came during the write (a garbled reply answered by its
// repeat, or a silence, makes no other answer doubtful); a refusal never is, as a line fault can
// make one and nothing read back says otherwise. A step without an answer (none, a bad one, a
// cancel) may or may not have been taken; a step never sent left the device as it was.
std::vector<TStepReport> ReportFromAnswers(const std::vector<TWriteStep>& Steps,
                                           const std::vector<TStepAnswer>& Answers, bool NoStrays);

// The steps of a report in one state by hose, as the table names them (with the device's text
// where it was read back: "Сетевой адрес (в устройстве «7»)").
std::string StepsText(const TRows& Rows, const std::vector<TStepReport>& Report, TStepState State);

// What a report says. Read back: "Считано из устройства. Не записано: …" with what the device
// holds instead (the rest holds what was written), or "… Записано всё". From the answers:
// "Записано: …. Не подтверждено: …. Не отправлено: …", or "Ничего не записано". Each step is
// named by what is known of it: "Не записано" only for a value the device was read back holding
// otherwise, "Не отправлено" for a request the write never sent (the device holds what it held,
// which for a cell not edited is the table's text).
std::string ReportText(const TRows& Rows, const std::vector<TStepReport>& Report);

// The cells of a verified write that the device holds otherwise, as the table shows them:
// "Рукав 2 — Сетевой адрес: записано «6», в устройстве «7»"; empty when it holds every value
// that it was read back with.
std::string DifferencesText(const TRows& Rows, const std::vector<TStepReport>& Report);

// The cells a write left, by hose: "Не записано: Рукав 2 — Количество табло на сторону, Формат …
// (рукав отключен); Рукав 1 — … (нет значения)"; empty when it left none.
std::string LeftText(const TRows& Rows, const std::vector<TLeftCell>& Left);

// Text, then ". " and More when there is more to say.
std::string WithMore(std::string Text, const std::string& More);

}  // namespace kv::cmd
