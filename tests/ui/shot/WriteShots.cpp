// The main window after a write cancelled while the device's answer had not come: the status line
// names what was written, what is not confirmed and what was not sent; the cells written are no
// longer bold. The whole report is shown opened from the status line.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <atomic>
#include <memory>

#include "KvShot.h"
#include "MainControls.h"
#include "channel/uClock.h"
#include "sim/uSimPort.h"
#include "sim/uSimulator.h"
#include "ui/uMain.h"
#include "ui/uParamsModel.h"

using namespace kv;  // the program's names

namespace {

// The simulator on a port whose device takes every request, but whose answers stop coming from
// the write numbered Silent on (counted over every port of the scene).
class TFadingPort : public TSerialPort {
public:
    struct TCount {
        std::atomic<int> Writes = 0;
        std::atomic<int> Silent = 0;  // 0: every answer comes
    };
    TFadingPort(TSimulator& Sim, TCount& Count)
        : Inner(std::make_unique<TSimPort>(Sim, RealClock(), true)), Count(Count) {}
    void Open(const std::string& Name, const TPortSettings& S) override { Inner->Open(Name, S); }
    void Close() override { Inner->Close(); }
    bool Connected() const override { return Inner->Connected(); }
    void ClearBuffer(bool I, bool O) override { Inner->ClearBuffer(I, O); }
    int32_t WriteStr(const TBytes& Str) override {
        const int32_t Written = Inner->WriteStr(Str);
        const int N = ++Count.Writes;
        Mute = Count.Silent != 0 && N >= Count.Silent;
        return Written;
    }
    int32_t ReadStr(TBytes& Str, int32_t N) override {
        const int32_t Got = Inner->ReadStr(Str, N);
        if (!Mute) return Got;
        Str.clear();
        return 0;
    }
    bool WaitReadable(uint32_t Ms, TClock& Clock) override {
        if (!Mute) return Inner->WaitReadable(Ms, Clock);
        Clock.Sleep(Ms);
        return false;
    }

private:
    std::unique_ptr<TSerialPort> Inner;
    TCount& Count;
    bool Mute = false;
};

QPixmap ShotCancelledWrite() {
    TSimulator Sim;
    TFadingPort::TCount Count;
    TMainOptions Options;
    Options.EnumPorts = [] { return std::vector<TPortInfo>{{"/dev/ttyUSB0", "FT232R USB UART"}}; };
    Options.SystemPorts = [&](const std::string&) {
        return std::unique_ptr<TSerialPort>(std::make_unique<TFadingPort>(Sim, Count));
    };
    TfMain Window(Options);
    const TMainControls Ui(Window);
    Window.findChild<QAction*>(QStringLiteral("miBackup"))->trigger();  // the write alone
    Ui.ccbPort->SelectPort(QStringLiteral("/dev/ttyUSB0"));
    Window.show();
    ClickAndWait(Window, Ui.bReadAll);
    if (Window.StatusText() != QStringLiteral("Конфигурация считана")) return {};
    Window.Model()->setData(Window.Model()->index(0, 1), QStringLiteral("7"));
    Window.Model()->setData(Window.Model()->index(0, 2), QStringLiteral("8"));
    Window.Model()->setData(Window.Model()->index(3, 1), QStringLiteral("2 табло"));
    Window.Canal()->SetTimeout(3000);
    // Both addresses are acknowledged; the mode of hose 1 is taken, its answer does not come.
    Count.Silent = Count.Writes + 3;
    Ui.bWriteAll->click();
    while (Window.Busy() && Count.Writes < Count.Silent)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Ui.bCancel->click();
    while (Window.Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!Window.StatusText().startsWith(QStringLiteral("Прервано пользователем. Записано: ")))
        return {};
    // The whole report, opened from the status line, over the table.
    Ui.bDetails->click();
    auto* Box = Window.findChild<QDialog*>(QStringLiteral("fDetails"));
    if (Box == nullptr) return {};
    return GrabWithDialog(&Window, Box, QPoint(40, 215));
}

const TShotScene CancelledWrite(QStringLiteral("cancelled-write"),
                                QStringLiteral("the window after a write cancelled part-way"),
                                ShotCancelledWrite);

}  // namespace
