/*
 * Formats exchange data, discarded bytes and plain text as single log lines and appends them to
 * the list that Lines points to; while Lines is null, nothing is written.
 */
#include "channel/uLog.h"

namespace kv {

TLog::TLog() = default;

void TLog::WriteData(const TBytes& Data, TLogDirection Direction) {
    // The stamp is the moment of this call, not of the bytes' arrival.
    WriteStamped(GetLocalTime(), Direction, HexText(Data));
}

void TLog::WriteStamped(const TSystemTime& Time, TLogDirection Direction, const std::string& Text) {
    if (Lines == nullptr) return;
    Lines->Add(LogTimeText(Time) + " " + DirectionMark(Direction) + " " + Text);
}

void TLog::WriteText(const std::string& Text) {
    if (Lines == nullptr) return;
    Lines->Add(Text);
}

void TLog::WriteDiscarded(const TBytes& Data, TDiscard Why) {
    if (Lines == nullptr) return;
    Lines->Add(LogTimeText(GetLocalTime()) + " " + kDiscardedMark + " " + HexText(Data) + " " +
               DiscardNote(Why));
}

}  // namespace kv
