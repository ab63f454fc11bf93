// The configuration's text forms of the window and the command-line tool: the aligned table and
// JSON, printed and read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/uRows.h"
#include "platform/uPortList.h"

namespace kv {

// Columns that UTF-8 text takes on a terminal (Cyrillic letters one each, wide CJK two).
size_t DisplayWidth(const std::string& Utf8);

// Texts of the plain forms.
inline const std::string kIdLabel = "ID-номер:";
inline const std::string kVersionLabel = "Версия ПО:";
inline const std::array<std::string, 3> kColumnTitles = {"Параметр", "Рукав 1", "Рукав 2"};

// The ID number and version, as two labelled lines or as {"id": N, "version": "..."}.
std::string FormatIdVersion(uint32_t ID, const std::string& Version, bool Json);
// The port list: one line per port, its name, then a tab and its description when it has one
// (control characters of a description shown as blanks); or {"ports": [{"name": "...",
// "description": "..."}, ...]}.
std::string FormatPorts(const std::vector<TPortInfo>& Ports, bool Json);
// ID number, version and the table in row order, aligned or as JSON with a "rows" array. The
// aligned form quotes a text only when it would not read back as itself (two blanks in a row, a
// blank at an end, a leading quote, a control character, bytes that are no UTF-8).
std::string FormatTable(const TRows& Rows, uint32_t ID, const std::string& Version, bool Json);

// The row texts of the table in order, as both forms name the rows.
std::vector<std::string> TableRowNames(const TRows& Rows);

// A table read from a file: the ID field's text when the file gives one, and the hose cells of
// every row in row order (a row the file does not give has empty cells).
struct TTableInput {
    std::optional<std::string> IdText;
    std::vector<std::array<std::string, 2>> Cells;
    std::vector<size_t> Lines;  // the line that gives each row (from 1); 0 when none does
};

// What is wrong with a table text, and where.
struct TFormError {
    size_t Line = 0;     // from 1; 0 when the fault has no line of its own
    std::string Text;    // English; the aligned form's texts begin with "line N: "
    std::string TextRu;  // Russian, without the line
};

// Reads either form (JSON when the text starts with "{" or "["). RowNames are the table's row texts
// in order. False with Error for text that is not one of the forms or names an unknown row; it
// never throws.
bool ParseTableInput(const std::string& Text, const std::vector<std::string>& RowNames,
                     TTableInput& Input, TFormError& Error);
// The same with the English text of the error alone.
bool ParseTableInput(const std::string& Text, const std::vector<std::string>& RowNames,
                     TTableInput& Input, std::string& Error);

}  // namespace kv
