// "Сравнить с устройством": the device read and compared with the table cell by cell, and the
// differences in words.
#include "commands/uCommandSteps.h"
#include "commands/uCommands.h"

namespace kv {

using namespace cmd;

namespace {

const std::string kHeadCompare = "Ошибка при сравнении с устройством";
const std::string kSameAsDevice = "Таблица совпадает с устройством";
const std::string kDiffersFromDevice = "Отличается от устройства";

}  // namespace

TCommandResult CompareCommand(TDev& Dev, const TRows& Rows, TCanal& Canal,
                              const std::string& IdText, TCommandControl* Control,
                              const THistoryUse& Keep) {
    TStepNames Names(Dev);
    return RunOnPort(Canal, Control, Names, [&](TCommandResult& R, TExchangeWatch&) {
        uint32_t N = 0;
        if (!ReadWholeDevice(Dev, Canal, IdText, kHeadCompare, {}, R, N)) return false;
        TRows Found(Dev);
        Found.FillTree();
        for (size_t n = 0; n < Rows.Rows.size() && n < Found.Rows.size(); ++n) {
            if (IsReadingRow(Rows.Rows[n])) continue;
            for (size_t h = 0; h < 2; ++h) {
                const std::string& Mine = Rows.Rows[n].Cur[h];
                const std::string& Held = Found.Rows[n].Cur[h];
                if (!Mine.empty() && Mine != Held)
                    R.Differences.push_back(
                        {static_cast<int32_t>(n), static_cast<int32_t>(h + 1), Mine, Held});
            }
        }
        R.Status = R.Differences.empty()
                       ? kSameAsDevice
                       : kDiffersFromDevice + " (" + std::to_string(R.Differences.size()) +
                             "): " + ComparisonText(Rows, R.Differences);
        KeepEntry(Keep, Canal, HistoryTableOf(Found, Dev.ID, Dev.SoftVersion), THistoryKind::hkRead,
                  R);
        return true;
    });
}

std::string ComparisonText(const TRows& Rows, const std::vector<TCellDifference>& Differences) {
    std::string Text;
    for (const TCellDifference& D : Differences) {
        if (D.Node < 0 || static_cast<size_t>(D.Node) >= Rows.Rows.size()) continue;
        if (D.Column != 1 && D.Column != 2) continue;
        if (!Text.empty()) Text += "; ";
        Text += kHoseNames[static_cast<size_t>(D.Column - 1)] + " — " + Rows.RowText(D.Node) +
                ": в таблице «" + D.Table + "», в устройстве «" + D.Device + "»";
    }
    return Text;
}

}  // namespace kv
