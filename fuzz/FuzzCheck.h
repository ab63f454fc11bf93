// Checks shared by the fuzz targets: a broken relation aborts, so the fuzzer reports it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

inline void Require(bool Condition) {
    if (!Condition) std::abort();
}

inline bool OneOf(int32_t Code, std::initializer_list<int32_t> Codes) {
    for (int32_t c : Codes)
        if (c == Code) return true;
    return false;
}
