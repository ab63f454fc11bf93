// The main window after "Считать все" on the built-in simulator.
#include <QPushButton>

#include "TShot.h"
#include "ui/uMain.h"

namespace {

QPixmap ShotMain() {
    TfMain Window;
    const int Sim = Window.ccbPort->findText(QStringLiteral("Симулятор"));
    Window.ccbPort->setCurrentIndex(Sim);
    Window.show();
    Window.bReadAll->click();
    QPixmap Picture = GrabWindow(&Window);
    // Checked after GrabWindow has processed events: any status other than a completed read gives
    // an empty picture, so an unfinished or failed read is not passed off as the main window.
    if (Window.StatusText() != QStringLiteral("Конфигурация считана")) return {};
    return Picture;
}

const TShotScene Main(QStringLiteral("main"), QStringLiteral("the main window after a read"),
                      ShotMain);

}  // namespace
