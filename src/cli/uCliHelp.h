// kvset540-cli's help: the short usage after a usage error, and the paragraphs the tool's and
// each command's --help end with.
#pragma once

#include <initializer_list>
#include <string>

namespace kv::help {

// The usage in short, printed after every usage error.
extern const char* const kShortUsage;
// Ports as the system the tool is built for names them, for --port's line.
extern const char* const kPortExamples;

// The port's choice, the numbers' rules and --explain.
std::string PortHelp();
// The forms of the table file that write-all and diff read.
extern const char* const kFileHelp;
// What write-all checks, reads back and keeps.
extern const char* const kWriteHelp;
// What diff compares and its exit status.
extern const char* const kDiffHelp;
// The stop signals and the exit statuses.
extern const char* const kStopHelp;
// The device history: what is kept, where, and what history prints.
std::string HistoryHelp();
// Where the user's guide is.
extern const char* const kGuideHelp;

// The paragraphs, a blank line between two.
std::string Paragraphs(std::initializer_list<std::string> Texts);

}  // namespace kv::help
