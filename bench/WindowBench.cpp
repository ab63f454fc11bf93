// The longest time the window's event loop is blocked while "Считать все" runs against a silent
// device with a 3 s reply time-out (real time, offscreen): the gaps of a 1 ms timer on the window's
// thread. For comparison, the same command run on the window's thread itself. And how soon
// "Отмена" ends the command a second into that wait. Each run must end as the silent device makes
// it end (no answer after the whole time-out, or the cancel): a command that ends otherwise timed
// nothing, and the benchmark stops with its reason instead of giving a figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "commands/uCommands.h"
#include "common/uCommonUtils.h"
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

// A run that did not end as the silent device makes it end: why, and the exit code of a
// benchmark that measured nothing.
int Failed(const std::string& Run, const QString& Why) {
    std::fprintf(stderr, "bench_window: %s: %s; nothing measured\n", Run.c_str(), qPrintable(Why));
    return 2;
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

    const QString NoAnswer = QString::fromStdString(ResultText(kvr::NoAnswer, {}));
    const QString Cancelled = QString::fromStdString(ResultText(kvr::Cancelled, {}));

    QElapsedTimer Wall;
    Wall.start();
    const double Worker = LongestGapMs([ReadAll] { ReadAll->click(); },
                                       [&] { return Wall.elapsed() > 10 && !Window.Busy(); });
    const double WorkerWall = double(Wall.elapsed());
    const QString Status = Window.StatusText();
    if (Status != NoAnswer || WorkerWall < kTimeoutMs)
        return Failed("the command on its worker thread",
                      QStringLiteral("\"%1\" after %2 ms").arg(Status).arg(WorkerWall));

    // "Отмена" a second into the silent wait: the time from the click to the command's end.
    auto* Cancel = Window.findChild<QPushButton*>(QStringLiteral("bCancel"));
    QElapsedTimer SinceCancel;
    bool Clicked = false, BusyAtClick = false;
    ReadAll->click();
    QTimer::singleShot(1000, [&] {
        BusyAtClick = Window.Busy();
        SinceCancel.start();
        Cancel->click();
        Clicked = true;
    });
    while (!Clicked || Window.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double CancelMs = double(SinceCancel.nsecsElapsed()) / 1e6;
    const QString CancelStatus = Window.StatusText();
    if (!BusyAtClick || !CancelStatus.startsWith(Cancelled))
        return Failed("\"Отмена\"", BusyAtClick ? QStringLiteral("\"%1\"").arg(CancelStatus)
                                                : QStringLiteral("the command had ended before "
                                                                 "the click: \"%1\"")
                                                      .arg(CancelStatus));

    // The same command on the window's thread: a device of its own over the window's channel, as
    // the window gives each command, with the table's data.
    bool Ended = false;
    TCommandResult OnThread;
    QElapsedTimer OnThreadClock;
    const double OnWindowThread = LongestGapMs(
        [&] {
            TCanal& Canal = *Window.Canal();
            TDev Device([&Canal](const TBytes& Request, TBytes& Answer) {
                return Canal.Exchange(Request, Answer);
            });
            Device.CopyData(*Dev);
            TRows Rows(Device);
            OnThreadClock.start();
            OnThread = ReadAllCommand(Device, Rows, Canal, "");
            Ended = true;
        },
        [&] { return Ended; });
    const double OnThreadWall = double(OnThreadClock.elapsed());
    if (!OnThread.Opened || QString::fromStdString(OnThread.Status) != NoAnswer ||
        OnThreadWall < kTimeoutMs)
        return Failed(
            "the command on the window's thread",
            QStringLiteral("\"%1\" after %2 ms%3")
                .arg(QString::fromStdString(OnThread.Status))
                .arg(OnThreadWall)
                .arg(OnThread.Opened ? QString() : QStringLiteral(", the port not opened")));

    std::printf("\"Считать все\", silent device, time-out %d ms: %s after %.0f ms\n", kTimeoutMs,
                qPrintable(Status), WorkerWall);
    std::printf(
        "longest block of the event loop, command on its worker thread: %.1f ms (goal <= "
        "%.0f ms)\n",
        Worker, kGoalMs);
    std::printf("the same command on the window's thread: %.1f ms (%s after %.0f ms)\n",
                OnWindowThread, OnThread.Status.c_str(), OnThreadWall);
    std::printf(
        "\"Отмена\" a second into the wait: the command ended %.1f ms after the click (goal "
        "<= %.0f ms): %s\n",
        CancelMs, kGoalMs, qPrintable(CancelStatus));
    return Worker <= kGoalMs && CancelMs <= kGoalMs ? 0 : 1;
}
