// The main window after "Считать все" on the built-in simulator.
#include <QPushButton>

#include "KvShot.h"
#include "MainControls.h"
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
    Ui.vstParams->setCurrentIndex(Window.Model()->index(1, 2));
    QPixmap Picture = GrabWindow(&Window);
    if (Ui.vstParams->Editor() == nullptr) return {};
    return Picture;
}

const TShotScene Editing(QStringLiteral("editing"), QStringLiteral("a cell being edited"),
                         ShotEditing);

const TShotScene Main(QStringLiteral("main"), QStringLiteral("the main window after a read"),
                      ShotMain);

}  // namespace
