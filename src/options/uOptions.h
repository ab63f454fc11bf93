// The command-line options of kvset540-cli and kvset540-sim in the tools' language: the help's
// labels and layout, and the parser's errors in words (CLI11 underneath).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kv {

// The help of App and of its subcommands in Russian: the labels, the help flag's text, options
// under "Параметры:", subcommands under "Команды:", aligned by characters (not bytes), a flag's
// negated form without CLI11's "{false}". Call it once App is built, its options and
// subcommands added.
void UseRussianHelp(CLI::App& App);

// The arguments as the parser takes them (the last first), with "--name=" of an option that
// takes a value given as the empty value it is, as "--name ''" gives it: the parser would take
// the argument after it instead.
std::vector<std::string> ParserArguments(const CLI::App& App, int argc, char** argv);

// A usage error of the parser in the tool's words, without the tool's prefix: a mistyped
// command, an unknown option (or one that belongs to another command), an argument too many, a
// missing value or command, an option given twice, a flag given a value.
std::string UsageErrorText(const CLI::App& App, const CLI::ParseError& E);

}  // namespace kv
