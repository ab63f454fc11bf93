// UTF-8 output handed on as UTF-16, whole characters at a time, and the arguments' common part.
#include "cli/uConsole.h"

#include <cstring>

#include "common/uCommonUtils.h"

namespace kv {

void TUtf8Arguments::Take(std::vector<std::string> Arguments) {
    Texts = std::move(Arguments);
    Pointers.clear();
    for (std::string& Text : Texts) Pointers.push_back(Text.data());
    Pointers.push_back(nullptr);
}

std::u16string Utf16Text(std::string_view Utf8) {
    std::u16string Out;
    Out.reserve(Utf8.size());
    for (size_t Pos = 0; Pos < Utf8.size();) {
        const std::optional<char32_t> Code = NextCodePoint(Utf8, Pos);
        if (!Code || *Code > 0x10FFFF || (*Code >= 0xD800 && *Code < 0xE000)) {
            Out += u'\uFFFD';
        } else if (*Code >= 0x10000) {
            Out += static_cast<char16_t>(0xD800 + ((*Code - 0x10000) >> 10));
            Out += static_cast<char16_t>(0xDC00 + ((*Code - 0x10000) & 0x3FF));
        } else {
            Out += static_cast<char16_t>(*Code);
        }
    }
    return Out;
}

size_t CompleteUtf8Length(std::string_view Text) {
    // The last lead byte among the last four bytes, and how many bytes its sequence takes.
    const size_t End = Text.size();
    for (size_t Back = 1; Back <= 4 && Back <= End; ++Back) {
        const auto B = static_cast<unsigned char>(Text[End - Back]);
        if ((B & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
        if (B >= 0xF8) return End;         // begins no sequence
        size_t Needs = 1;
        if (B >= 0xF0) {
            Needs = 4;
        } else if (B >= 0xE0) {
            Needs = 3;
        } else if (B >= 0xC0) {
            Needs = 2;
        }
        return Needs > Back ? End - Back : End;
    }
    return End;
}

TWideTextBuf::~TWideTextBuf() {
    Pass(true);
}

void TWideTextBuf::Reset(size_t Kept) {
    setp(Area.data(), Area.data() + Area.size());
    pbump(static_cast<int>(Kept));
}

bool TWideTextBuf::Pass(bool Final) {
    const std::string_view Text(pbase(), static_cast<size_t>(pptr() - pbase()));
    const size_t Whole = Final ? Text.size() : CompleteUtf8Length(Text);
    const bool Written = Whole == 0 || Write(Context, Utf16Text(Text.substr(0, Whole)));
    const size_t Kept = Text.size() - Whole;
    std::memmove(Area.data(), Area.data() + Whole, Kept);
    Reset(Kept);
    return Written;
}

TWideTextBuf::int_type TWideTextBuf::overflow(int_type C) {
    if (!Pass(false)) return traits_type::eof();
    if (traits_type::eq_int_type(C, traits_type::eof())) return traits_type::not_eof(C);
    *pptr() = traits_type::to_char_type(C);
    pbump(1);
    return C;
}

int TWideTextBuf::sync() {
    return Pass(false) ? 0 : -1;
}

}  // namespace kv
