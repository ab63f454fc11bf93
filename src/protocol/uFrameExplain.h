// Exchange-log lines explained in words: what a request asks and what a reply says.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// True for a log data line with the request mark ">>".
bool IsRequestLogLine(std::string_view Line);
// The explanation in words of one exchange-log line: a request line (">>") says its address and
// command, a reply line ("<<", "::", "--") what the reply says or why it is no valid reply, given
// the latest request line before it (Request, "" when none). "" for a line that is no data line
// (the empty line of an attempt, any other text). Never throws, for any input.
std::string ExplainLogLine(std::string_view Line, std::string_view Request);

// The latest request line of a log read in its order: what the reply lines after it answer.
class TRequestTracker {
public:
    std::string_view Latest() const { return Last; }  // "" before the first request line
    void See(std::string_view Line) {
        if (IsRequestLogLine(Line)) Last.assign(Line);
    }

private:
    std::string Last;
};

}  // namespace kv
