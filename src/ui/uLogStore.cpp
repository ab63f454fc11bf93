/*
 * Keeps log lines as raw bytes in large heap blocks, with the offset of each line in Starts and
 * the first line of each block in BlockFirst. Add fills the last block and opens a new one when
 * the line does not fit; reading finds the block by binary search and takes the next line's
 * offset, or the block's Size, as the line's end. Lines are only appended, and Clear drops
 * everything at once, so an index stays good until then.
 */
#include "ui/uLogStore.h"

#include <algorithm>
#include <cstring>

namespace kv {

void TLogStore::Add(std::string_view Line) {
    if (Blocks.empty() || Blocks.back().Capacity - Blocks.back().Size < Line.size()) {
        // A line never spans two blocks; a line longer than a block gets a block of its own.
        TBlock Block;
        Block.Capacity = std::max(kBlockSize, Line.size());
        Block.Data = std::make_unique<char[]>(Block.Capacity);
        Blocks.push_back(std::move(Block));
        BlockFirst.push_back(Starts.size());
    }
    TBlock& Block = Blocks.back();
    if (!Line.empty()) std::memcpy(Block.Data.get() + Block.Size, Line.data(), Line.size());
    Starts.push_back(static_cast<uint32_t>(Block.Size));
    Block.Size += Line.size();
    Bytes += Line.size();
}

void TLogStore::Clear() {
    std::vector<TBlock>().swap(Blocks);
    std::vector<size_t>().swap(BlockFirst);
    std::vector<uint32_t>().swap(Starts);
    Bytes = 0;
}

size_t TLogStore::BlockOf(size_t Index) const {
    return size_t(std::upper_bound(BlockFirst.begin(), BlockFirst.end(), Index) -
                  BlockFirst.begin()) -
           1;
}

// The view points into the block and stays good while lines are added, since a block's array stays
// where it is; Clear ends it.
std::string_view TLogStore::Line(size_t Index) const {
    const size_t B = BlockOf(Index);
    const bool LastInBlock =
        B + 1 == BlockFirst.size() ? Index + 1 == Starts.size() : Index + 1 == BlockFirst[B + 1];
    // The next line of another block starts at offset 0 there, so the last line of a block ends at
    // its Size.
    const size_t End = LastInBlock ? Blocks[B].Size : Starts[Index + 1];
    return {Blocks[B].Data.get() + Starts[Index], End - Starts[Index]};
}

size_t TLogStore::MemoryUsed() const {
    size_t Total = Starts.capacity() * sizeof(uint32_t) + BlockFirst.capacity() * sizeof(size_t) +
                   Blocks.capacity() * sizeof(TBlock);
    for (const TBlock& Block : Blocks) Total += Block.Capacity;
    return Total;
}

void TLogStore::AppendText(std::string& Out, size_t First, size_t Last, std::string_view Separator,
                           bool Trailing) const {
    if (First >= Last) return;
    size_t Size = Out.size() + (Last - First) * Separator.size();
    for (size_t B = BlockOf(First); B < Blocks.size() && BlockFirst[B] < Last; ++B)
        Size += Blocks[B].Size;  // at most the blocks' text: the first and last may be partial
    Out.reserve(Size);
    // Block by block, so no line is looked up.
    size_t B = BlockOf(First);
    for (size_t I = First; I < Last; ++I) {
        while (B + 1 < BlockFirst.size() && I >= BlockFirst[B + 1]) ++B;
        const bool LastInBlock =
            B + 1 == BlockFirst.size() ? I + 1 == Starts.size() : I + 1 == BlockFirst[B + 1];
        const size_t End = LastInBlock ? Blocks[B].Size : Starts[I + 1];
        Out.append(Blocks[B].Data.get() + Starts[I], End - Starts[I]);
        if (Trailing || I + 1 < Last) Out.append(Separator);
    }
}

}  // namespace kv
