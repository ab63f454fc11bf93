// The longest time the window's event loop is blocked while "Считать все" runs against a silent
// device with a 3 s reply time-out (real time, offscreen): the gaps of a 1 ms timer on the window's
// thread. For comparison, the same command run on the window's thread itself. And how soon
// "Отмена" ends the command a second into that wait.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "commands/uCommands.h"
#include "support/SilentPort.h"
#include "ui/uMain.h"

using namespace kv;  // the program's names

namespace {

constexpr int32_t kTimeoutMs = 3000;
constexpr double kGoalMs = 50;

// The longest gap between two ticks of a 1 ms timer while Run and the event loop go on until
// Done holds.
double LongestGapMs(const std::function<void()>& Run, const std::function<bool()>& Done) {
    QElapsedTimer Clock;
    qint64 Last = 0, Longest = 0;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    Tick.setInterval(1);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        Longest = std::max(Longest, Now - Last);
        Last = Now;
    });
    Clock.start();
    Tick.start();
    QTimer::singleShot(0, Run);
    while (!Done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Longest = std::max(Longest, Clock.nsecsElapsed() - Last);
    return double(Longest) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir Config;  // the window's settings, never the user's
    qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
    QApplication App(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kvarel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kvset540"));

    TMainOptions Options;
    Options.EnumPorts = [] { return std::vector<TPortInfo>{{"silent", ""}}; };
    Options.SystemPorts = [](const std::string&) {
        return std::unique_ptr<TSerialPort>(std::make_unique<TSilentPort>());
    };
    TfMain Window(Options);
    Window.Canal()->SetTimeout(kTimeoutMs);
    Window.show();
    auto* ReadAll = Window.findChild<QPushButton*>(QStringLiteral("bReadAll"));

    QElapsedTimer Wall;
    Wall.start();
    const double Worker = LongestGapMs([ReadAll] { ReadAll->click(); },
                                       [&] { return Wall.elapsed() > 10 && !Window.Busy(); });
    const double WorkerWall = double(Wall.elapsed());
    const QString Status = Window.StatusText();

    // "Отмена" a second into the silent wait: the time from the click to the command's end.
    auto* Cancel = Window.findChild<QPushButton*>(QStringLiteral("bCancel"));
    QElapsedTimer SinceCancel;
    bool Clicked = false;
    ReadAll->click();
    QTimer::singleShot(1000, [&] {
        SinceCancel.start();
        Cancel->click();
        Clicked = true;
    });
    while (!Clicked || Window.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double CancelMs = double(SinceCancel.nsecsElapsed()) / 1e6;
    const QString CancelStatus = Window.StatusText();

    bool Ended = false;
    const double OnWindowThread = LongestGapMs(
        [&] {
            TRows Rows(*Dev);
            (void)ReadAllCommand(*Dev, Rows, *Window.Canal(), "");
            Ended = true;
        },
        [&] { return Ended; });

    std::printf("\"Считать все\", silent device, time-out %d ms: %s after %.0f ms\n", kTimeoutMs,
                qPrintable(Status), WorkerWall);
    std::printf(
        "longest block of the event loop, command on its worker thread: %.1f ms (goal <= "
        "%.0f ms)\n",
        Worker, kGoalMs);
    std::printf("the same command on the window's thread: %.1f ms\n", OnWindowThread);
    std::printf(
        "\"Отмена\" a second into the wait: the command ended %.1f ms after the click (goal "
        "<= %.0f ms): %s\n",
        CancelMs, kGoalMs, qPrintable(CancelStatus));
    return Worker <= kGoalMs && CancelMs <= kGoalMs ? 0 : 1;
}
