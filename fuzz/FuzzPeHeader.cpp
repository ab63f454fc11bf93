// The executable-header reader on arbitrary bytes: the PE time stamp exactly when the bytes hold
// a DOS header whose offset points at a PE signature with a file header after it.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/FuzzCheck.h"
#include "info/uVersion.h"

using namespace kv;  // the program's names

namespace {

uint32_t Le32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

std::optional<uint32_t> Expected(const uint8_t* Data, size_t Size) {
    if (Size < 0x40 || Data[0] != 'M' || Data[1] != 'Z') return std::nullopt;
    const uint64_t Offset = Le32(Data + 0x3C);
    if (Offset + 24 > Size) return std::nullopt;
    const uint8_t* Pe = Data + Offset;
    if (Pe[0] != 'P' || Pe[1] != 'E' || Pe[2] != 0 || Pe[3] != 0) return std::nullopt;
    return Le32(Pe + 8);
}

}  // namespace

// Input: a flag byte (bit 0: start from a valid header with its offset at 0x40), then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    QByteArray File(reinterpret_cast<const char*>(Data) + 1, static_cast<qsizetype>(Size - 1));
    if (Data[0] & 1) {
        QByteArray Head(0x40, '\0');
        Head[0] = 'M';
        Head[1] = 'Z';
        Head[0x3C] = 0x40;
        File = Head + QByteArray("PE\0\0", 4) + File;
    }
    QBuffer Image(&File);
    Require(Image.open(QIODevice::ReadOnly));
    Image.seek(File.size() / 2);  // wherever it stands, the reader reads from the start
    const auto Got = PeTimeStamp(Image);
    Require(Got == Expected(reinterpret_cast<const uint8_t*>(File.constData()),
                            static_cast<size_t>(File.size())));
    return 0;
}
