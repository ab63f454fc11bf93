// What a write tells: what the device's answers alone say of each step, and the texts of its
// report by hose and row («Записано», «Не подтверждено», «Не записано», «Не отправлено», what it
// left unsent and what a read back found otherwise).
#include "commands/uWriteReport.h"

#include "commands/uCommandSteps.h"

namespace kv::cmd {

namespace {

const std::string kReadBackDone = "Считано из устройства";

// The rows of the cells a write left on hose Hose for one reason (HoseOff: the hose switched off;
// else no value), joined by ", "; empty when it left none so.
std::string LeftNames(const TRows& Rows, const std::vector<TLeftCell>& Left, size_t Hose,
                      bool HoseOff) {
    std::string Names;
    for (const TLeftCell& L : Left) {
        if (L.Hose != Hose || L.HoseOff != HoseOff) continue;
        if (!Names.empty()) Names += ", ";
        Names += Rows.RowText(static_cast<int32_t>(L.Node));
    }
    return Names;
}

}  // namespace

std::string StepsText(const TRows& Rows, const std::vector<TStepReport>& Report, TStepState State) {
    std::string Text;
    for (size_t h = 0; h < kHoseNames.size(); ++h) {
        std::string Names;
        for (const TStepReport& S : Report) {
            if (S.Step.Hose != h || S.State != State) continue;
            if (!Names.empty()) Names += ", ";
            Names += Rows.RowText(static_cast<int32_t>(NodeOf(Rows, S.Step)));
            if (S.ReadBack && State == TStepState::ssNotWritten)
                Names += " (в устройстве «" + S.Held + "»)";
        }
        if (Names.empty()) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[h] + " — " + Names;
    }
    return Text;
}

std::vector<TStepReport> ReportFromAnswers(const std::vector<TWriteStep>& Steps,
                                           const std::vector<TStepAnswer>& Answers, bool NoStrays) {
    std::vector<TStepReport> Report;
    for (size_t k = 0; k < Steps.size(); ++k) {
        TStepReport S;
        S.Step = Steps[k];
        const TStepAnswer A = k < Answers.size() ? Answers[k] : TStepAnswer{kvr::Ok, false};
        if (!A.Sent)
            S.State = TStepState::ssNotSent;
        else if (A.Code == kvr::Ok && NoStrays)
            S.State = TStepState::ssWritten;
        else
            S.State = TStepState::ssUnconfirmed;
        Report.push_back(S);
    }
    return Report;
}

std::string ReportText(const TRows& Rows, const std::vector<TStepReport>& Report) {
    if (!Report.empty() && Report.front().ReadBack) {
        const std::string Differ = StepsText(Rows, Report, TStepState::ssNotWritten);
        const std::string Unread = StepsText(Rows, Report, TStepState::ssUnconfirmed);
        if (Differ.empty() && Unread.empty()) return kReadBackDone + ". Записано всё";
        std::string Text = kReadBackDone;
        if (!Differ.empty()) Text += ". Не записано: " + Differ;
        if (!Unread.empty()) Text += ". Не считано: " + Unread;
        return Text;
    }
    std::string Text;
    const auto Add = [&](const std::string& Title, TStepState State) {
        const std::string Part = StepsText(Rows, Report, State);
        if (Part.empty()) return;
        if (!Text.empty()) Text += ". ";
        Text += Title + ": " + Part;
    };
    Add("Записано", TStepState::ssWritten);
    Add("Не подтверждено", TStepState::ssUnconfirmed);
    if (Text.empty()) return "Ничего не записано";
    Add("Не записано", TStepState::ssNotWritten);
    Add("Не отправлено", TStepState::ssNotSent);
    return Text;
}

std::string DifferencesText(const TRows& Rows, const std::vector<TStepReport>& Report) {
    std::string Text;
    for (const TStepReport& S : Report) {
        if (S.State != TStepState::ssNotWritten) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[S.Step.Hose] + " — " +
                Rows.RowText(static_cast<int32_t>(NodeOf(Rows, S.Step))) + ": записано «" +
                S.Value + "», в устройстве «" + S.Held + "»";
    }
    return Text;
}

std::string LeftText(const TRows& Rows, const std::vector<TLeftCell>& Left) {
    std::string Text;
    for (size_t h = 0; h < kHoseNames.size(); ++h)
        for (const bool HoseOff : {true, false}) {
            const std::string Names = LeftNames(Rows, Left, h, HoseOff);
            if (Names.empty()) continue;
            Text += Text.empty() ? "Не записано: " : "; ";
            Text +=
                kHoseNames[h] + " — " + Names + (HoseOff ? " (рукав отключен)" : " (нет значения)");
        }
    return Text;
}

std::string WithMore(std::string Text, const std::string& More) {
    if (!More.empty()) Text += ". " + More;
    return Text;
}

}  // namespace kv::cmd
