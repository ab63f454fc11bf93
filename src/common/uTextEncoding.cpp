// Text files in the encodings Windows' own tools save them in, read as UTF-8.
#include "common/uTextEncoding.h"

#include <cstdint>

#include "common/uCommonUtils.h"

namespace kv {

namespace {

void AppendUtf8(char32_t C, std::string& Out) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

bool StartsWith(std::string_view Text, std::string_view Prefix) {
    return Text.substr(0, Prefix.size()) == Prefix;
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::string_view Bytes, bool BigEndian) {
    if (Bytes.size() % 2 != 0) return std::nullopt;
    const auto Unit = [&](size_t I) {
        const auto A = static_cast<uint8_t>(Bytes[I]), B = static_cast<uint8_t>(Bytes[I + 1]);
        return static_cast<char16_t>(BigEndian ? (A << 8) | B : (B << 8) | A);
    };
    std::string Out;
    Out.reserve(Bytes.size());
    for (size_t I = 0; I < Bytes.size(); I += 2) {
        const char16_t U = Unit(I);
        if (U >= 0xDC00 && U <= 0xDFFF) return std::nullopt;  // a low surrogate first
        if (U < 0xD800 || U > 0xDBFF) {
            AppendUtf8(U, Out);
            continue;
        }
        if (I + 2 >= Bytes.size()) return std::nullopt;
        const char16_t Low = Unit(I + 2);
        if (Low < 0xDC00 || Low > 0xDFFF) return std::nullopt;
        AppendUtf8(0x10000 + ((static_cast<char32_t>(U - 0xD800) << 10) | (Low - 0xDC00)), Out);
        I += 2;
    }
    return Out;
}

std::optional<std::string> TextFileToUtf8(std::string_view Bytes) {
    std::optional<std::string> Text;
    if (StartsWith(Bytes, "\xFF\xFE")) {
        Text = Utf16ToUtf8(Bytes.substr(2), false);
    } else if (StartsWith(Bytes, "\xFE\xFF")) {
        Text = Utf16ToUtf8(Bytes.substr(2), true);
    } else if (StartsWith(Bytes, "\xEF\xBB\xBF")) {
        if (IsUtf8(Bytes.substr(3))) Text = std::string(Bytes.substr(3));
    } else {
        // Windows-1251 gives every byte but NUL a letter or sign: a text that is not UTF-8 is
        // taken as Notepad's "ANSI".
        Text = IsUtf8(Bytes) ? std::string(Bytes) : Cp1251ToUtf8(Bytes);
    }
    // A NUL is in no text: the zero bytes of UTF-16 without its mark, of UTF-32, of a binary file.
    if (Text && Text->find('\0') != std::string::npos) return std::nullopt;
    return Text;
}

}  // namespace kv
