// The main window after "Считать все" on the built-in simulator, with a cell being edited, and
// during a command.
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>
#include <cerrno>

#include "KvShot.h"
#include "MainControls.h"
#include "support/SilentPort.h"
#include "ui/uMain.h"
#include "ui/uParamsModel.h"

using namespace kv;  // the program's names

namespace {

QPixmap ShotMain() {
    TfMain Window;
    const TMainControls Ui(Window);
    const int Sim = Ui.ccbPort->findText(QStringLiteral("Симулятор"));
    Ui.ccbPort->setCurrentIndex(Sim);
    Window.show();
    ClickAndWait(Window, Ui.bReadAll);
    QPixmap Picture = GrabWindow(&Window);
    // Any other status means the read did not succeed; the null picture makes kvshot exit with 1
    // and write no file.
    if (Window.StatusText() != QStringLiteral("Конфигурация считана")) return {};
    return Picture;
}

// The mode cell of hose 2 being edited, the address of hose 1 changed (bold).
QPixmap ShotEditing() {
    TfMain Window;
    const TMainControls Ui(Window);
    Ui.ccbPort->setCurrentIndex(Ui.ccbPort->findText(QStringLiteral("Симулятор")));
    Window.show();
    ClickAndWait(Window, Ui.bReadAll);
    Window.Model()->setData(Window.Model()->index(0, 1), QStringLiteral("5"));
    Window.activateWindow();
    Ui.vstParams->setFocus();
    // Rows count from 0, so row 1 is hose 2, and column 2 is the mode. Making the cell current is
    // the step expected to open its editor.
    Ui.vstParams->setCurrentIndex(Window.Model()->index(1, 2));
    QPixmap Picture = GrabWindow(&Window);
    // Without an editor the picture would show a merely selected cell, so it is dropped.
    if (Ui.vstParams->Editor() == nullptr) return {};
    return Picture;
}

// "Считать все" waiting for the reply of hose 1: the step on the status line, "Отмена" shown.
QPixmap ShotBusy() {
    TMainOptions Options;
    Options.EnumPorts = [] { return std::vector<TPortInfo>{{"/dev/ttyUSB0", "FT232R USB UART"}}; };
    Options.SystemPorts = [](const std::string&) {
        return std::unique_ptr<TSerialPort>(std::make_unique<TSilentPort>());
    };
    TfMain Window(Options);
    const TMainControls Ui(Window);
    Ui.ccbPort->setCurrentIndex(Ui.ccbPort->findText(QStringLiteral("Симулятор")));
    Window.show();
    // A full read from the simulator comes first, so the table already holds values when the next
    // read stalls on the silent port.
    ClickAndWait(Window, Ui.bReadAll);
    Ui.ccbPort->SelectPort(QStringLiteral("/dev/ttyUSB0"));
    // The timeout has to outlast the grab below, or the command could leave the waiting state
    // before it is painted.
    Window.Canal()->SetTimeout(3000);
    Ui.bReadAll->click();
    // Busy() ends the loop if the command stops without showing this step; Shown is then false and
    // no picture is returned.
    while (Window.Busy() && Window.StatusText() != QStringLiteral("Чтение рукава 1…"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QPixmap Picture = GrabWindow(&Window);
    // Sampled before WaitForCommand, since a finished command is no longer busy.
    const bool Shown = Window.Busy() && Ui.bCancel->isVisible();
    Window.WaitForCommand();
    if (!Shown) return {};
    return Picture;
}

// A port used by another program: the failure stays on the status line and opens whole.
QPixmap ShotFailure() {
    class TBusyPort : public TSilentPort {
    public:
        void Open(const std::string&, const TPortSettings&) override {
            throw EComPort("Device or resource busy", EBUSY);
        }
    };
    TMainOptions Options;
    Options.EnumPorts = [] { return std::vector<TPortInfo>{{"/dev/ttyUSB0", "FT232R USB UART"}}; };
    Options.SystemPorts = [](const std::string&) {
        return std::unique_ptr<TSerialPort>(std::make_unique<TBusyPort>());
    };
    TfMain Window(Options);
    const TMainControls Ui(Window);
    Window.show();
    ClickAndWait(Window, Ui.bReadAll);
    Ui.bDetails->click();
    auto* Box = Window.findChild<QDialog*>(QStringLiteral("fDetails"));
    if (Box == nullptr || Ui.bDetails->isHidden()) return {};
    return GrabWithDialog(&Window, Box, QPoint(60, 150));
}

// Constructing these objects before main is what registers the scenes; nothing else here refers to
// them.
const TShotScene Busy(QStringLiteral("busy"), QStringLiteral("a command in progress"), ShotBusy);

const TShotScene Editing(QStringLiteral("editing"), QStringLiteral("a cell being edited"),
                         ShotEditing);

const TShotScene Failure(QStringLiteral("failure"),
                         QStringLiteral("a failure opened whole from the status line"),
                         ShotFailure);

const TShotScene Main(QStringLiteral("main"), QStringLiteral("the main window after a read"),
                      ShotMain);

}  // namespace
