// Pictures of the terminal window after a read (plain, explained, and beside the main window on
// the screen) and of the about box with its build information.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <functional>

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

// Handles events until Done holds or the bound has passed (a window manager that frames nothing).
bool Until(const std::function<bool()>& Done, int Ms) {
    const QDeadlineTimer Limit(Ms);
    while (!Done() && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

bool Framed(const QWidget& Window) {
    return Window.frameGeometry().size() != Window.geometry().size();
}

// The main window after a read and the terminal opened by "Терминал" beside it, as a window
// manager frames them: the screen around both (scripts/screenshot runs it under one).
QPixmap ShotTerminalBeside() {
    TfMain Window;
    const TMainControls Ui(Window);
    TfTerm Term(&Window);
    Window.AttachTerminal(&Term);
    Ui.ccbPort->setCurrentIndex(Ui.ccbPort->findText(QStringLiteral("Симулятор")));
    Window.show();
    if (!Until([&] { return Framed(Window); }, 10000)) return {};
    ClickAndWait(Window, Ui.bReadAll);
    Window.miTerminalClick();
    if (!Until([&] { return Framed(Term) && Term.isActiveWindow(); }, 10000)) return {};
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QPixmap Picture;
    QScreen* Screen = Window.screen();
    const QRect Both = Window.frameGeometry().united(Term.frameGeometry());
    if (Screen != nullptr && Window.StatusText() == QStringLiteral("Конфигурация считана") &&
        !Both.isEmpty()) {
        const QRect Around = Both.adjusted(-12, -12, 12, 12).intersected(Screen->geometry());
        Picture = Screen->grabWindow(0, Around.x(), Around.y(), Around.width(), Around.height());
    }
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
const TShotScene TerminalBeside(
    QStringLiteral("terminal-beside"),
    QStringLiteral("the terminal beside the main window, on the screen"), ShotTerminalBeside);
const TShotScene About(QStringLiteral("about"),
                       QStringLiteral("the about box with the build information"), ShotAbout);

}  // namespace
