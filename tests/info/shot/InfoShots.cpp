// Pictures of the terminal window after a read (plain and explained) and of the about box with its
// build information.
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

// The terminal after a read; with Explained, "Расшифровка" on in a window wide enough for it.
QPixmap ShotTerminal(bool Explained) {
    TfMain Window;
    const TMainControls Ui(Window);
    TfTerm Term(&Window);
    Window.AttachTerminal(&Term);
    if (Explained) {
        Term.miExplain->trigger();
        Term.resize(620, 420);
    }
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
                          QStringLiteral("the terminal window after a read"),
                          [] { return ShotTerminal(false); });
const TShotScene TerminalExplained(QStringLiteral("terminal-explained"),
                                   QStringLiteral("the terminal after a read, \"Расшифровка\" on"),
                                   [] { return ShotTerminal(true); });
const TShotScene About(QStringLiteral("about"),
                       QStringLiteral("the about box with the build information"), ShotAbout);

}  // namespace
