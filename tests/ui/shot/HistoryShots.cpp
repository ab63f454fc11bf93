// The history dialog with two entries: the configuration read, then the one written over it, and
// the difference between them in words.
#include <QTemporaryDir>
#include <QTreeWidget>

#include "KvShot.h"
#include "MainControls.h"
#include "ui/uHistoryDialog.h"
#include "ui/uMain.h"
#include "ui/uParamsModel.h"

using namespace kv;  // the program's names

namespace {

QPixmap ShotHistory() {
    // A history of the scene's own, never the user's.
    const QTemporaryDir Data;
    if (!Data.isValid()) return {};
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    qputenv("LOCALAPPDATA", Data.path().toLocal8Bit());
    TfMain Window;
    const TMainControls Ui(Window);
    Ui.ccbPort->setCurrentIndex(Ui.ccbPort->findText(QStringLiteral("Симулятор")));
    Window.show();
    ClickAndWait(Window, Ui.bReadAll);
    Window.Model()->setData(Window.Model()->index(0, 2), QStringLiteral("7"));
    Window.Model()->setData(Window.Model()->index(3, 2), QStringLiteral("2 табло"));
    ClickAndWait(Window, Ui.bWriteAll);
    if (Window.StatusText() != QStringLiteral("Конфигурация записана и проверена")) return {};
    Child<QAction>(Window, "miHistory")->trigger();
    auto* Dialog = Window.findChild<THistoryDialog*>();
    if (Dialog == nullptr || Dialog->List()->topLevelItemCount() != 2) return {};
    Dialog->resize(600, 260);
    return GrabWithDialog(&Window, Dialog, QPoint(0, 110));
}

const TShotScene History(QStringLiteral("history"),
                         QStringLiteral("the device history: two entries and their difference"),
                         ShotHistory);

}  // namespace
