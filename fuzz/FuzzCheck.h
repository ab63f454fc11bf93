// Checks shared by the fuzz targets: a broken relation aborts, so the fuzzer reports it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

// The caller's line is printed before the abort, so that a report names the relation broken.
inline void Require(bool Condition, const char* File = __builtin_FILE(),
                    int Line = __builtin_LINE()) {
    if (Condition) return;
    std::fprintf(stderr, "relation broken at %s:%d\n", File, Line);
    std::abort();
}

inline bool OneOf(int32_t Code, std::initializer_list<int32_t> Codes) {
    for (int32_t c : Codes)
        if (c == Code) return true;
    return false;
}

// A new folder of this process for the files a target reads and writes: in memory where the
// system has a memory file system this process may write to, else in the temporary folder
// ($TMPDIR, or /tmp).
inline std::string FuzzFolder(const std::string& Name) {
    auto Make = [&](const std::filesystem::path& Base) {
        std::string Dir = (Base / ("kv-fuzz-" + Name + "-XXXXXX")).string();
        return mkdtemp(Dir.data()) != nullptr ? Dir : std::string();
    };
    std::error_code Ec;
    std::string Dir;
    if (std::filesystem::is_directory("/dev/shm", Ec)) Dir = Make("/dev/shm");
    if (Dir.empty()) {
        const std::filesystem::path Temp = std::filesystem::temp_directory_path(Ec);
        Dir = Make(Ec ? std::filesystem::path("/tmp") : Temp);
    }
    Require(!Dir.empty());
    // Removed when the process ends.
    struct TRemove {
        std::string Dir;
        ~TRemove() {
            std::error_code Ignored;
            std::filesystem::remove_all(Dir, Ignored);
        }
    };
    static TRemove Remove{Dir};
    return Dir;
}

// The whole file at Path; empty when it cannot be read.
inline std::string FuzzReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// An input read as a sequence of small values; past its end every value is 0 and every text empty.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
    bool Empty() const { return Pos >= Size; }
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    // A number from 0 to Max, from as many bytes as Max needs.
    uint32_t Number(uint32_t Max) {
        uint64_t V = 0;
        for (uint64_t Range = Max; Range > 0; Range >>= 8) V = V << 8 | Byte();
        return static_cast<uint32_t>(V % (static_cast<uint64_t>(Max) + 1));
    }
    // A text of up to MaxLen bytes: a length byte, then the bytes.
    std::string Text(size_t MaxLen) {
        const size_t Len = Number(static_cast<uint32_t>(MaxLen));
        std::string S;
        while (S.size() < Len && !Empty()) S += static_cast<char>(Byte());
        return S;
    }
    std::string Rest() {
        std::string S(reinterpret_cast<const char*>(Data) + (Pos < Size ? Pos : Size),
                      Pos < Size ? Size - Pos : 0);
        Pos = Size;
        return S;
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};
