// The terminal's log lines in a compact form: the text in large blocks, one offset per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Every line kept in order, appended at the end; the bytes (UTF-8) are stored as they came.
class TLogStore {
public:
    void Add(std::string_view Line);
    void Clear();  // frees the memory as well

    size_t Count() const { return Starts.size(); }
    std::string_view Line(size_t Index) const;
    size_t TextBytes() const { return Bytes; }  // the lines' own bytes, without separators
    size_t MemoryUsed() const;                  // what the store holds on the heap

    // The lines [First, Last) joined by Separator, and Separator after the last when Trailing.
    void AppendText(std::string& Out, size_t First, size_t Last, std::string_view Separator,
                    bool Trailing) const;

private:
    static constexpr size_t kBlockSize = size_t(1) << 20;
    struct TBlock {
        std::unique_ptr<char[]> Data;
        size_t Size = 0;
        size_t Capacity = 0;
    };
    std::vector<TBlock> Blocks;
    std::vector<size_t> BlockFirst;  // the index of each block's first line
    std::vector<uint32_t> Starts;    // each line's offset in its block
    size_t Bytes = 0;

    size_t BlockOf(size_t Index) const;
};

}  // namespace kv
