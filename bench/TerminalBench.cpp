// Appends 1,000,000 exchange log lines to the terminal window and reports the rate of the first
// and the last 100,000 lines and the memory each line takes.
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "channel/uLog.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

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

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    constexpr int Total = 1000000;
    constexpr int Segment = 100000;

    QWidget Owner;
    Owner.resize(800, 600);
    Owner.show();
    TfTerm Term(&Owner);
    Term.show();
    QCoreApplication::processEvents();
    TLog Log;
    Log.Lines = &Term.Lines();

    // One exchange: a blank line, a request of 14 bytes and a reply of 20, as the channel logs it.
    const TBytes Request("\x5D\x22\x31\x32\x33\x34\x35\x30\x30\x30\x7F\x03\x0D\x41", 14);
    const TBytes Reply(20, '\x41');
    using TClockType = std::chrono::steady_clock;
    const double MemoryBefore = MemoryInUse();
    double FirstRate = 0, LastRate = 0;
    auto SegmentStart = TClockType::now();
    for (int Line = 0; Line < Total; ++Line) {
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
    const double PerLine = (MemoryInUse() - MemoryBefore) / Total;
    std::printf(
        "first 100,000: %.0f lines/s; last 100,000: %.0f lines/s; last/first = %.2f "
        "(goal >= 0.50)\n",
        FirstRate, LastRate, LastRate / FirstRate);
    std::printf("memory per line: %.0f bytes (%d lines kept, %.1f characters a line on average)\n",
                PerLine, Term.LineCount(),
                double(Term.mLog->document()->characterCount()) / Term.LineCount());
    return LastRate >= FirstRate / 2 ? 0 : 1;
}
