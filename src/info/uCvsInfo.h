// The commit the program is built from, written by the build (placeholders outside a git checkout).
#pragma once

namespace kv {

extern const char* const CommitDate;  // "YYYY-MM-DD hh:mm +0300", or "unknown"
extern const int CommitRevision;      // number of commits up to it, 0 when unknown
extern const char* const CommitHash;  // 40 lower-case hexadecimal digits, zeros when unknown

}  // namespace kv
