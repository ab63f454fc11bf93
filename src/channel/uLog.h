// The exchange log: every request and reply as a time-stamped hexadecimal line.
#pragma once

#include <string>

#include "common/uCommonUtils.h"

namespace kv {

// The line list the log appends to (the terminal's memo, the command-line tool's error stream).
class TLogLines {
public:
    virtual ~TLogLines() = default;
    virtual void Add(const std::string& Line) = 0;  // may throw; the channel turns that into 5
};

class TLog {
public:
    TLog();
    void WriteData(const TBytes& Data, TLogDirection Direction);
    void WriteStamped(const TSystemTime& Time, TLogDirection Direction, const std::string& Text);
    void WriteText(const std::string& Text);
    // Bytes that came after an attempt had ended and were thrown away: the data line's form
    // with the mark "--" and the words "(после таймаута, отброшено)".
    void WriteDiscarded(const TBytes& Data);

    TLogLines* Lines = nullptr;  // not owned
};

}  // namespace kv
