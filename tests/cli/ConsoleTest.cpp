// The console's stream buffer: UTF-8 in, whole characters out as UTF-16, whatever cuts the bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/uConsole.h"

using namespace kv;  // the program's names

namespace {

// A console that keeps every piece of text written to it; it can be made to fail.
struct TFakeConsole {
    std::vector<std::u16string> Writes;
    bool Fails = false;

    static bool Write(void* Context, std::u16string_view Text) {
        auto* Self = static_cast<TFakeConsole*>(Context);
        if (Self->Fails) return false;
        Self->Writes.emplace_back(Text);
        return true;
    }
    std::u16string All() const {
        std::u16string Out;
        for (const std::u16string& W : Writes) Out += W;
        return Out;
    }
};

// True when a piece of UTF-16 begins or ends inside a surrogate pair, or holds U+FFFD.
bool CutOrReplaced(const std::u16string& W) {
    const auto High = [](char16_t C) { return C >= 0xD800 && C < 0xDC00; };
    const auto Low = [](char16_t C) { return C >= 0xDC00 && C < 0xE000; };
    return W.find(u'\uFFFD') != std::u16string::npos || (!W.empty() && Low(W.front())) ||
           (!W.empty() && High(W.back()));
}

struct TText {
    std::string Utf8;
    std::u16string Utf16;
};

// Lines as the tool prints them, with characters of two, three and four bytes.
const TText kLines[] = {
    {"ID-номер:  12345\nВерсия ПО: 1.02\n", u"ID-номер:  12345\nВерсия ПО: 1.02\n"},
    {"kvset540-cli: Файл «конфигурация.txt»: не удалось прочитать\n",
     u"kvset540-cli: Файл «конфигурация.txt»: не удалось прочитать\n"},
    {"цена 2/2 € — ≥ 5\n", u"цена 2/2 € — ≥ 5\n"},
    {"\xF0\x9F\x98\x80 и \xF0\x90\x8D\x88\n", u"\U0001F600 и \U00010348\n"},
};

// A flush at any byte of a line, in the middle of a character too: each write carries only whole
// characters, and together they are the line.
TEST(WideTextBuf, ACharacterCutByAFlushIsWrittenWholeWithItsRest) {
    for (const TText& Line : kLines) {
        for (size_t Cut = 0; Cut <= Line.Utf8.size(); ++Cut) {
            SCOPED_TRACE(Line.Utf8 + " cut at " + std::to_string(Cut));
            TFakeConsole Console;
            {
                TWideTextBuf Buf(TFakeConsole::Write, &Console);
                std::ostream Out(&Buf);
                Out << Line.Utf8.substr(0, Cut) << std::flush;
                const std::u16string Before = Console.All();
                EXPECT_EQ(Before, Line.Utf16.substr(0, Before.size()));
                Out << Line.Utf8.substr(Cut) << std::flush;
                EXPECT_TRUE(Out.good());
            }
            EXPECT_EQ(Console.All(), Line.Utf16);
            for (const std::u16string& W : Console.Writes) EXPECT_FALSE(CutOrReplaced(W));
        }
    }
}

// More text than the buffer holds, never flushed: the buffer's own boundary cuts characters (one
// ASCII byte first puts every two-byte letter across an even boundary), and every line still
// comes out whole, in order.
TEST(WideTextBuf, TextLongerThanTheBufferComesOutWholeLineByLine) {
    std::string Utf8 = "x";
    std::u16string Utf16 = u"x";
    for (int n = 0; n < 2000; ++n) {
        Utf8 += "Строка " + std::to_string(n) + ": Сетевой адрес  1  2, \xF0\x9F\x98\x80\n";
        const std::string Digits = std::to_string(n);
        Utf16 += u"Строка " + std::u16string(Digits.begin(), Digits.end()) +
                 u": Сетевой адрес  1  2, \U0001F600\n";
    }
    TFakeConsole Console;
    {
        TWideTextBuf Buf(TFakeConsole::Write, &Console);
        std::ostream Out(&Buf);
        Out << Utf8;
        EXPECT_GT(Console.Writes.size(), 10u);  // written as the buffer filled, before any flush
    }
    EXPECT_EQ(Console.All(), Utf16);
    for (const std::u16string& W : Console.Writes) EXPECT_FALSE(CutOrReplaced(W));
}

// Bytes that are no UTF-8 become U+FFFD, each where it stood; a sequence still cut off when the
// buffer ends is written as U+FFFD then, not lost.
TEST(WideTextBuf, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    const TText Cases[] = {
        {"а\xFF"
         "б",
         u"а\uFFFDб"},
        {"\x80"
         "в",
         u"\uFFFDв"},
        {"г\xED\xA0\x80", u"г\uFFFD"},  // a surrogate's code, which UTF-8 never holds
        {"д\xD0", u"д\uFFFD"},
        {"е\xF0\x9F\x98", u"е\uFFFD\uFFFD\uFFFD"},
    };
    for (const TText& C : Cases) {
        SCOPED_TRACE(C.Utf8);
        TFakeConsole Console;
        {
            TWideTextBuf Buf(TFakeConsole::Write, &Console);
            std::ostream Out(&Buf);
            Out << C.Utf8 << std::flush;
        }
        EXPECT_EQ(Console.All(), C.Utf16);
    }
}

// A console that cannot be written leaves the stream bad, as a failed write to a file does.
TEST(WideTextBuf, AFailedWriteLeavesTheStreamBad) {
    TFakeConsole Console;
    Console.Fails = true;
    TWideTextBuf Buf(TFakeConsole::Write, &Console);
    std::ostream Out(&Buf);
    Out << "Версия ПО: 1.02\n" << std::flush;
    EXPECT_TRUE(Out.bad());
}

TEST(WideTextBuf, TheCompletePartOfTextEndsBeforeACutSequence) {
    const std::pair<std::string, size_t> Cases[] = {
        {"", 0},
        {"a", 1},
        {"ж", 2},
        {"\xD0", 0},
        {"ж\xD0", 2},
        {"€", 3},
        {"\xE2\x82", 0},
        {"a\xF0\x9F", 1},
        {"\xF0\x9F\x98", 0},
        {"\xF0\x9F\x98\x80", 4},
        {"\x80", 1},       // a stray continuation byte waits for nothing
        {"a\xFF", 2},      // nor does a byte that begins no sequence
        {"ж\x80\x80", 4},  // a letter with bytes too many
    };
    for (const auto& [Text, Length] : Cases) EXPECT_EQ(CompleteUtf8Length(Text), Length) << Text;
}

}  // namespace
