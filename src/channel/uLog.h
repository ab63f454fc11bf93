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
    // Bytes thrown away as no reply: the data line's form with the mark "--" and the words that
    // say why ("(после таймаута, отброшено)", "(до запроса, отброшено)", "(эхо запроса)").
    void WriteDiscarded(const TBytes& Data, TDiscard Why = TDiscard::dsLate);

    TLogLines* Lines = nullptr;  // not owned
};

}  // namespace kv
