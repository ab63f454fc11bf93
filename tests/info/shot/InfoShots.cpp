// Pictures of the terminal window after a read and of the about box with its build information.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "KvShot.h"
#include "MainControls.h"
#include "info/uAbout.h"
#include "ui/uMain.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

QPixmap ShotTerminal() {
    TfMain Window;
    const TMainControls Ui(Window);
    TfTerm Term(&Window);
    Window.AttachTerminal(&Term);
    Ui.ccbPort->setCurrentIndex(Ui.ccbPort->findText(QStringLiteral("Симулятор")));
    Window.show();
    ClickAndWait(Window, Ui.bReadAll);
    QPixmap Picture;
    if (Window.StatusText() == QStringLiteral("Конфигурация считана") && Term.LineCount() > 0)
        Picture = GrabWindow(&Term);
    Window.AttachTerminal(nullptr);
    return Picture;
}

QPixmap ShotAbout() {
    TfMain Window;
    const TMainControls Ui(Window);
    Window.show();
    ShowAboutBox(&Window);
    QPointer<TAboutBox> Box = Window.findChild<TAboutBox*>();
    if (!Box) return {};
    Box->PaintBox1Click();  // the build information shown
    QPixmap Picture = GrabWindow(Box);
    if (!Box || Box->mCvsInfo->isHidden()) return {};
    delete Box;
    return Picture;
}

const TShotScene Terminal(QStringLiteral("terminal"),
                          QStringLiteral("the terminal window after a read"), ShotTerminal);
const TShotScene About(QStringLiteral("about"),
                       QStringLiteral("the about box with the build information"), ShotAbout);

}  // namespace
