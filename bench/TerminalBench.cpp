// The terminal window with 1,000,000 exchange log lines (offscreen; `--lines N` for another
// count): the append rate of the first and the last 100,000 lines, the memory a line takes
// against its text, select all + copy, a resize, save and clear, the resident memory before the
// lines, with them and after "Очистить", and the longest pause of the event loop while lines
// stream in.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "channel/uLog.h"
#include "ui/uLogView.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

using TClockType = std::chrono::steady_clock;

// Bytes in use on the heap (glibc), else the resident set size.
double MemoryInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 M = mallinfo2();
    return double(M.uordblks + M.hblkhd);
#else
    std::ifstream Statm("/proc/self/statm");
    long Pages = 0, Resident = 0;
    Statm >> Pages >> Resident;
    return double(Resident) * double(sysconf(_SC_PAGESIZE));
#endif
}

// The process's resident set size in bytes (Linux); negative where it cannot be read.
double ResidentBytes() {
#if defined(__linux__)
    std::ifstream Statm("/proc/self/statm");
    long Pages = 0, Resident = 0;
    if (Statm >> Pages >> Resident) return double(Resident) * double(sysconf(_SC_PAGESIZE));
#endif
    return -1;
}

template <typename F>
double Milliseconds(F&& Action) {
    const auto Start = TClockType::now();
    Action();
    return std::chrono::duration<double, std::milli>(TClockType::now() - Start).count();
}

// One exchange as the channel logs it: a blank line, a request of 14 bytes and a reply of 20.
const TBytes Request("\x5D\x22\x31\x32\x33\x34\x35\x30\x30\x30\x7F\x03\x0D\x41", 14);
const TBytes Reply(20, '\x41');

void WriteLine(TLog& Log, int Line) {
    switch (Line % 3) {
        case 0:
            Log.WriteText("");
            break;
        case 1:
            Log.WriteData(Request, ldSent);
            break;
        default:
            Log.WriteData(Reply, ldReceived);
            break;
    }
}

// A worker logs exchanges as fast as the window takes them (at most Ahead exchanges queued, as a
// command waits for its replies) through queued calls; a 1 ms timer on the window's thread
// measures the longest gap between its ticks.
void MeasureStreaming(TfTerm& Term, int Exchanges) {
    TLog Log;
    Log.Lines = &Term.Lines();
    std::atomic<int> Queued{0};
    constexpr int Ahead = 64;
    double LongestGap = 0;
    auto LastTick = TClockType::now();
    QTimer Ticker;
    Ticker.setInterval(1);
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        const auto Now = TClockType::now();
        LongestGap =
            std::max(LongestGap, std::chrono::duration<double, std::milli>(Now - LastTick).count());
        LastTick = Now;
    });
    QThread* Worker = QThread::create([&] {
        for (int E = 0; E < Exchanges; ++E) {
            while (Queued.load() >= Ahead) QThread::yieldCurrentThread();
            ++Queued;
            QMetaObject::invokeMethod(
                &Term,
                [&] {
                    for (int L = 0; L < 3; ++L) WriteLine(Log, L);
                    --Queued;
                },
                Qt::QueuedConnection);
        }
    });
    QEventLoop Loop;
    QObject::connect(Worker, &QThread::finished, &Loop, [&] {
        QTimer::singleShot(50, &Loop, &QEventLoop::quit);  // the queue drained as well
    });
    const auto Start = TClockType::now();
    LastTick = Start;
    Ticker.start();
    Worker->start();
    Loop.exec();
    Ticker.stop();
    const double Seconds = std::chrono::duration<double>(TClockType::now() - Start).count() - 0.05;
    Worker->wait();
    delete Worker;
    std::printf(
        "streaming %d lines through queued calls: %.0f lines/s; longest event-loop gap %.1f ms "
        "(timer 1 ms; goal: responsive, <= 50 ms)\n",
        Term.LineCount(), Term.LineCount() / Seconds, LongestGap);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    int Total = 1000000;
    for (int I = 1; I + 1 < argc; ++I)
        if (std::strcmp(argv[I], "--lines") == 0) Total = std::max(3, std::atoi(argv[I + 1]));
    constexpr int Segment = 100000;
    bool Met = true;

    QWidget Owner;
    Owner.resize(800, 600);
    Owner.show();
    TfTerm Term(&Owner);
    Term.show();
    QCoreApplication::processEvents();
    TLog Log;
    Log.Lines = &Term.Lines();

    const double MemoryBefore = MemoryInUse();
    const double ResidentBefore = ResidentBytes();
    double FirstRate = 0, LastRate = 0;
    auto SegmentStart = TClockType::now();
    for (int Line = 0; Line < Total; ++Line) {
        WriteLine(Log, Line);
        if (Line % 3000 == 2999) QCoreApplication::processEvents();  // repaints between commands
        if ((Line + 1) % Segment == 0) {
            const auto Now = TClockType::now();
            const double Rate = Segment / std::chrono::duration<double>(Now - SegmentStart).count();
            std::printf("lines %7d..%7d: %10.0f lines/s\n", Line + 1 - Segment, Line + 1, Rate);
            if (Line + 1 == Segment) FirstRate = Rate;
            if (Line + 1 == Total) LastRate = Rate;
            SegmentStart = TClockType::now();
        }
    }
    QCoreApplication::processEvents();
    const double ResidentFull = ResidentBytes();
    const double PerLine = (MemoryInUse() - MemoryBefore) / Total;
    const double TextPerLine = double(Term.mLog->Lines().TextBytes()) / Term.LineCount();
    std::printf(
        "append: first 100,000: %.0f lines/s; last 100,000: %.0f lines/s; last/first = %.2f "
        "(goal >= 0.90)\n",
        FirstRate, LastRate, LastRate / FirstRate);
    Met &= LastRate >= 0.9 * FirstRate;
    std::printf(
        "memory: %.1f bytes per line for %.1f bytes of text a line: %.2f x the text (goal <= 2); "
        "%d lines kept, %.0f MB in all\n",
        PerLine, TextPerLine, PerLine / TextPerLine, Term.LineCount(), PerLine * Total / 1e6);
    Met &= PerLine <= 2 * TextPerLine;

    const double MemoryBeforeCopy = MemoryInUse();
    const double Copy = Milliseconds([&] {
        Term.miSelClick();
        Term.miCopyClick();
    });
    std::printf(
        "select all + copy: %.1f ms (goal <= 100), %d characters on the clipboard, %.0f MB "
        "added (the clipboard's UTF-16 copy)\n",
        Copy, int(QGuiApplication::clipboard()->text().size()),
        (MemoryInUse() - MemoryBeforeCopy) / 1e6);
    Met &= Copy <= 100;
    QGuiApplication::clipboard()->clear();

    double LongestResize = 0;
    for (const int Width : {600, 420, 900, 426, 420}) {
        const double Ms = Milliseconds([&] {
            Term.resize(Width, 286);
            QCoreApplication::processEvents();
        });
        LongestResize = std::max(LongestResize, Ms);
        std::printf("resize to %d px: %.1f ms, %zu rows\n", Width, Ms, Term.mLog->RowCount());
    }
    std::printf("resize (re-wrap), longest: %.1f ms (goal <= 100)\n", LongestResize);
    Met &= LongestResize <= 100;
    const double Narrow = Milliseconds([&] {
        Term.resize(160, 286);  // every line wraps
        QCoreApplication::processEvents();
    });
    std::printf("resize to 160 px, every line wrapped: %.1f ms, %zu rows (no goal)\n", Narrow,
                Term.mLog->RowCount());
    Term.resize(426, 286);
    QCoreApplication::processEvents();

    QTemporaryDir Dir;
    const QString Path = Dir.filePath("log.txt");
    Term.SaveDialog1 = [&] { return Path; };
    const double Save = Milliseconds([&] { Term.miSaveClick(); });
    std::printf("save: %.1f ms, %lld bytes (goal <= 300)\n", Save,
                static_cast<long long>(QFileInfo(Path).size()));
    Met &= Save <= 300;

    const double Clear = Milliseconds([&] { Term.miClearClick(); });
    std::printf("clear: %.2f ms (goal <= 10)\n", Clear);
    Met &= Clear <= 10;
    const double ResidentCleared = ResidentBytes();
    if (ResidentBefore >= 0) {
        // What the lines (and the copy's clipboard text) took goes back to the system.
        const double Added = ResidentFull - ResidentBefore;
        const double Kept = ResidentCleared - ResidentBefore;
        std::printf(
            "resident memory: %.0f MB before the lines, %.0f MB with %d lines, %.0f MB after "
            "\"Очистить\" (heap in use %.0f MB): %.1f %% of what the lines added kept (goal <= "
            "10 %%)\n",
            ResidentBefore / 1e6, ResidentFull / 1e6, Total, ResidentCleared / 1e6,
            MemoryInUse() / 1e6, 100.0 * Kept / Added);
        Met &= Kept <= 0.1 * Added;
    }

    MeasureStreaming(Term, 100000);
    std::printf("%s\n", Met ? "every goal met" : "a goal was missed");
    return Met ? 0 : 1;
}
