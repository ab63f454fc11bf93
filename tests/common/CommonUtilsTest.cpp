// Result texts, number text, strict integer parsing, case folding and log text.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/uCommonUtils.h"

using namespace kv;  // the program's names

namespace {

// Checks the exact results of small text helpers: result code messages, digit strings, strict
// number parsing, case folding, trimming, log fragments, hexadecimal and UTF-8 stepping. Larger
// tests keep a local table of inputs and expected outputs, run each row through the helper and
// stream the input, so that a failure names its row. No fixture or global is shared, so the tests
// may run in any order. The integer parsers get an output variable with a preset value, which has
// to survive a refused input. HexText and ParseHexText are also checked as a pair, one undoing the
// other.
TEST(ResultText, CodesWithATextIgnoreTheHeading) {
    const struct {
        int32_t Code;
        const char* Text;
    } cases[] = {
        {-1, "Неопределенный результат операции"},
        {1, "Ошибка CRC"},
        {2, "Устройство не отвечает"},
        {3, "Некорректный ответ"},
        {4, "Ошибка записи в COM-порт"},
        {5, "Исключительная ситуация"},
        {6, "Команда принята"},
        {7, "Ошибка при разборе ответа"},
        {9, "Нет параметра модуля рсаширения с запрошенным кодом"},
        {14, "Пустое значение параметра"},
        {21, "Невозможно выполнить команду"},
        {24, "Данные не приняты"},
        {101, "Неизвестный (зарезервированный) код символа или некорректный формат запроса"},
        {103, "Недопустимое значение признака \"полного бака\""},
        {104, "Недопустимое значение типа отпуска"},
        {108, "Отпуск по стоимости, пересчитанной в объем, невозможен"},
        {115, "Запрошенный (или смежный с ним) пост налива занят"},
        {151, "Недопустимое значение параметра"},
        {158, "Выключен тумблер (провод) \"Настройка\""},
        {159, "Нарушен специальный порядок доступа к параметру"},
        {201, "Ошибка без указания причины"},
        {204,
         "Достигнут предел регулирования или большая разница между заданной дозой и показаниями "
         "мерника"},
        {208, "Неверное значение количества импульсов датчика расход"},
        {211, "Неверное значение режима термокомпенсации"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultText(c.Code, "Ошибка при чтении ID-номера"), c.Text) << c.Code;
        EXPECT_EQ(ResultText(c.Code, ""), c.Text) << c.Code;
    }
}

TEST(ResultText, EveryTableCodeHasATextAndNoOtherDoes) {
    // The gaps count as much as the entries: 105 to 107 are absent, for example, so giving one of
    // them its own message makes the last branch below fail until the code is listed here.
    const std::vector<int32_t> listed = {
        -1,  1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  21,  24,
        101, 102, 103, 104, 108, 109, 110, 111, 112, 113, 114, 115, 151, 152, 153, 154, 155,
        156, 157, 158, 159, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211};
    // The range runs past both ends of the list, whose lowest code is -1 and highest 211, so the
    // codes just outside are tried as well.
    for (int32_t code = -5; code <= 300; ++code) {
        const bool has = std::find(listed.begin(), listed.end(), code) != listed.end();
        const std::string t = ResultText(code, "");
        // Zero means success and has to be taken first: it is not in the list, so the last branch
        // would expect "Ошибка, код 0" instead of an empty text. For listed codes, rfind from
        // position 0 can match only at the start, which makes it a prefix test against the generic
        // wording.
        if (code == 0)
            EXPECT_EQ(t, "");
        else if (has)
            EXPECT_NE(t.rfind("Ошибка, код ", 0), 0u) << code;
        else
            EXPECT_EQ(t, "Ошибка, код " + std::to_string(code));
    }
}

// A code without its own message is worded in one of two ways: a heading is followed by the code
// in brackets, while an empty heading gives the generic "Ошибка, код N". Success stays empty even
// when a heading is passed.
TEST(ResultText, HeadingRuleAndSuccess) {
    const std::string h = "Ошибка при чтении ID-номера";
    EXPECT_EQ(ResultText(0, h), "");
    EXPECT_EQ(ResultText(0, ""), "");
    EXPECT_EQ(ResultText(42, h), "Ошибка при чтении ID-номера (код 42)");
    EXPECT_EQ(ResultText(42, ""), "Ошибка, код 42");
    EXPECT_EQ(ResultText(-2, ""), "Ошибка, код -2");
    EXPECT_EQ(ResultText(-2, h), h + " (код -2)");
    // 105 to 107 sit in the gap between the listed 104 and 108, 212 is one past the last listed
    // code and 1000 is far beyond it.
    for (int32_t code : {105, 106, 107, 212, 1000}) {
        EXPECT_EQ(ResultText(code, h), h + " (код " + std::to_string(code) + ")");
        EXPECT_EQ(ResultText(code, ""), "Ошибка, код " + std::to_string(code));
    }
    // The magnitude of INT32_MIN does not fit in an int32_t, so number formatting that negates the
    // value first would break here.
    EXPECT_EQ(ResultText(INT32_MIN, ""), "Ошибка, код -2147483648");
}

// A zero is dropped while something other than a point follows it, so "000.45" loses two and keeps
// "0.45", and "0000" keeps its last zero. A comma is not taken for a point: "00,5" loses both
// zeros and becomes ",5".
TEST(NumberText, StripLeadingZeros) {
    const struct {
        const char* In;
        const char* Out;
        int32_t Removed;
    } cases[] = {
        {"00012", "12", 3},      {"0000", "0", 3}, {"000.45", "0.45", 2},
        {"0.5", "0.5", 0},       {".5", ".5", 0},  {"", "", 0},
        {"0", "0", 0},           {"000", "0", 2},  {"00,5", ",5", 2},
        {"123.45", "123.45", 0}, {"0.", "0.", 0},  {"00.", "0.", 1},
    };
    for (const auto& c : cases) {
        // The helper edits its argument in place and returns how many characters it removed, so
        // each row needs its own modifiable copy, and both results are checked.
        TBytes s = c.In;
        EXPECT_EQ(StripLeadingZeros(s), c.Removed) << c.In;
        EXPECT_EQ(s, c.Out) << c.In;
    }
}

// The result is exactly as wide as asked: short input is filled with zeros on the left, long input
// keeps its rightmost digits, so "12345" in three places is "345". A width of zero or less gives
// an empty text.
TEST(NumberText, DigitField) {
    EXPECT_EQ(DigitField("7", 3), "007");
    EXPECT_EQ(DigitField("12345", 3), "345");
    EXPECT_EQ(DigitField("123", 3), "123");
    EXPECT_EQ(DigitField("", 2), "00");
    EXPECT_EQ(DigitField("1234567", 10), "0001234567");
    EXPECT_EQ(DigitField("12", 0), "");
    EXPECT_EQ(DigitField("12", -1), "");
}

// Accepted text is optional leading spaces, at most one sign, then decimal digits up to the very
// end. A tab in front, a space behind or a space after the sign is refused, and so is a value one
// past either int32_t limit.
TEST(Parse, TryStrToInt) {
    const struct {
        const char* Text;
        bool Ok;
        int32_t Value;
    } cases[] = {
        {"0", true, 0},
        {"400", true, 400},
        {"  12", true, 12},
        {"-5", true, -5},
        {"+7", true, 7},
        {" -0", true, 0},
        {"007", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {"12 ", false, 0},
        {"1a", false, 0},
        {"abc", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"\t5", false, 0},
        {"1.5", false, 0},
        {"- 1", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects 12345, so finding it afterwards proves that a refused text left the
        // output alone.
        int32_t v = 12345;
        EXPECT_EQ(TryStrToInt(c.Text, v), c.Ok) << c.Text;
        EXPECT_EQ(v, c.Ok ? c.Value : 12345) << c.Text;
    }
    int32_t v = 1;
    // The explicit length keeps the zero byte inside the string. A parser that stopped at the
    // terminator would see just "1" and accept it.
    EXPECT_FALSE(TryStrToInt(std::string("1\0", 2), v));
}

// 4294967297 is 2^32 + 1, so a value cut to 32 bits on the way would come out as 1. Both int64_t
// limits are accepted and their outer neighbours refused.
TEST(Parse, TryStrToInt64) {
    const struct {
        const char* Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {"12345", true, 12345},
        {"4294967297", true, 4294967297LL},
        {" -1", true, -1},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"12A", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int64_t v = 77;
        EXPECT_EQ(TryStrToInt64(c.Text, v), c.Ok) << c.Text;
        EXPECT_EQ(v, c.Ok ? c.Value : 77) << c.Text;
    }
}

TEST(Text, FoldCase) {
    EXPECT_EQ(FoldCase("COM1 Port"), "com1 port");
    // In UTF-8 the lead byte changes partway through the alphabet: П (D0 9F) becomes п (D0 BF),
    // but Р (D0 A0) becomes р (D1 80). Adding a fixed offset to the second byte is therefore not
    // enough.
    EXPECT_EQ(FoldCase("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"), "абвгдежзийклмнопрстуфхцчшщъыьэюя");
    // Ё lies outside the continuous А to Я range in Unicode, so it needs its own mapping.
    EXPECT_EQ(FoldCase("Ёлка ЁЖ"), "ёлка ёж");
    // The other Cyrillic capitals of code page 1251.
    EXPECT_EQ(FoldCase("ЂЃЄЅІЇЈЉЊЋЌЎЏҐ"), "ђѓєѕіїјљњћќўџґ");
    EXPECT_EQ(FoldCase("уже мал"), "уже мал");
    EXPECT_EQ(FoldCase("Симулятор"), "симулятор");
    // Bytes that are not a Cyrillic capital pass through, broken sequences included.
    EXPECT_EQ(FoldCase("\xD0"), "\xD0");
    // A lead byte without its continuation must not swallow the next character: the A is still
    // folded. The literal is split because a hex escape takes every hex digit that follows it, and
    // "\xD0A" would be read as one escape.
    EXPECT_EQ(FoldCase("\xD0"
                       "A"),
              "\xD0"
              "a");
    // These two bytes are É, a capital outside ASCII and Cyrillic, and they stay unchanged.
    EXPECT_EQ(FoldCase("\xC3\x89"), "\xC3\x89");
    EXPECT_EQ(FoldCase(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(Text, SameText) {
    EXPECT_TRUE(SameText("com1", "COM1"));
    EXPECT_TRUE(SameText("Симулятор", "СИМУЛЯТОР"));
    EXPECT_TRUE(SameText("ЁЖ", "ёж"));
    EXPECT_TRUE(SameText("Їжак Ґанок", "їжак ґанок"));
    EXPECT_TRUE(SameText("", ""));
    // Folding changes case only; it does not merge е with ё.
    EXPECT_FALSE(SameText("е", "ё"));
    EXPECT_FALSE(SameText("COM1", "COM10"));
    EXPECT_FALSE(SameText("COM1", "СОМ1"));  // Cyrillic look-alikes are other letters
}

// The width is a minimum, so 1234 in two places keeps all four digits, where DigitField would cut
// it.
TEST(LogText, ZeroPad) {
    EXPECT_EQ(ZeroPad(7, 3), "007");
    EXPECT_EQ(ZeroPad(1234, 2), "1234");
    EXPECT_EQ(ZeroPad(0, 2), "00");
    EXPECT_EQ(ZeroPad(5, 0), "5");
}

TEST(LogText, LogTimeText) {
    EXPECT_EQ(LogTimeText({9, 5, 3, 7}), "09:05:03:007");
    EXPECT_EQ(LogTimeText({23, 59, 59, 999}), "23:59:59:999");
    EXPECT_EQ(LogTimeText({0, 0, 0, 0}), "00:00:00:000");
}

// Values other than ldSent and ldReceived share the "::" mark, including numbers such as 3 and
// 255.
TEST(LogText, DirectionMark) {
    EXPECT_EQ(DirectionMark(ldSent), ">>");
    EXPECT_EQ(DirectionMark(ldReceived), "<<");
    EXPECT_EQ(DirectionMark(ldIncomplete), "::");
    EXPECT_EQ(DirectionMark(3), "::");
    EXPECT_EQ(DirectionMark(255), "::");
}

TEST(LogText, HexText) {
    // The byte FF guards against sign extension: where char is signed it is -1, and widening it
    // directly to int would print more than two digits.
    EXPECT_EQ(HexText(std::string("\x7F\x01\x0A\xFF", 4)), "7F 01 0A FF");
    EXPECT_EQ(HexText(std::string("\x06", 1)), "06");
    EXPECT_EQ(HexText(std::string("\x00\x20", 2)), "00 20");
    EXPECT_EQ(HexText(""), "");
}

// The log's hexadecimal read back; anything off the exact form is refused.
TEST(LogText, HexTextReadBack) {
    TBytes Bytes;
    // Bytes is reused between rounds, so the parser has to replace its contents and not append to
    // them. The empty case shows that an empty text is valid and stands for no bytes.
    for (const TBytes& Data : {TBytes(), TBytes("\x06", 1), TBytes("\x7F\x01\x0A\xFF", 4)}) {
        ASSERT_TRUE(ParseHexText(HexText(Data), Bytes));
        EXPECT_EQ(Bytes, Data);
    }
    // Lower case digits are accepted on reading, although HexText writes capitals.
    EXPECT_TRUE(ParseHexText("7f 0a", Bytes));
    EXPECT_EQ(Bytes, TBytes("\x7F\x0A", 2));
    for (const char* Bad : {"7", "7F ", " 7F", "7F  01", "7F01", "7G", "7F-01"})
        EXPECT_FALSE(ParseHexText(Bad, Bytes)) << Bad;
}

TEST(Hex, DigitsOfEitherCaseAndNothingElse) {
    // The refused characters include the direct ASCII neighbours of the accepted ranges, '/' and
    // ':' around the digits, '@' and 'G' around the capitals, '`' and 'g' around the small
    // letters, which catches a bound that is off by one.
    const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                           {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
                                           {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}};
    for (const auto& [c, value] : digits) EXPECT_EQ(HexDigit(c), value) << c;
}

// The limit is on the number of digits, not on the value: "00000190" passes with eight, while
// "000000001" is refused although it is only 1. Signs, blanks and a 0x prefix are refused too.
TEST(Hex, TryHexToUInt32TakesOneToEightDigits) {
    const struct {
        std::string Text;
        bool Ok;
        uint32_t Value;
    } cases[] = {
        {"0", true, 0},
        {"190", true, 0x190},
        {"00000190", true, 0x190},
        {"ffffffff", true, 0xFFFFFFFFu},
        {"FfFfFfFf", true, 0xFFFFFFFFu},
        {"7FFFFFFF", true, 0x7FFFFFFFu},
        {"", false, 0},
        {"100000000", false, 0},  // nine digits: more than a dword holds
        {"000000001", false, 0},  // nine digits, however small the value
        {"fffffffff", false, 0},
        {"12g4", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 12345;
        EXPECT_EQ(TryHexToUInt32(c.Text, v), c.Ok) << c.Text;
        EXPECT_EQ(v, c.Ok ? c.Value : 12345u) << c.Text;
    }
}

// Trimming stops at the first character outside the set. In "\r\nx\n\r" the outer carriage returns
// go, but the line feeds stay and shield what lies inside them; zero bytes shield the spaces next
// to them in the same way.
TEST(Text, TrimTakesBlanksTabsAndCarriageReturnsFromTheEnds) {
    const struct {
        std::string Text;
        std::string Trimmed;
        std::string Right;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {" \t\r \r", "", ""},
        {"a", "a", "a"},
        {"  a b  ", "a b", "  a b"},
        {"\ta\t\tb\r", "a\t\tb", "\ta\t\tb"},
        {"\r\nx\n\r", "\nx\n", "\r\nx\n"},  // a line break is no blank
        {std::string("\0 x \0", 5), std::string("\0 x \0", 5), std::string("\0 x \0", 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.Text), c.Trimmed) << c.Text;
        EXPECT_EQ(TrimRight(c.Text), c.Right) << c.Text;
    }
    // Another set of blanks: the table form's indent leaves a carriage return in place.
    EXPECT_EQ(Trim("\r \tx\t ", " \t"), "\r \tx");
    EXPECT_EQ(TrimRight("x\r\t", " \t"), "x\r");
    // When every character belongs to the given set, nothing is left and the result is empty.
    EXPECT_EQ(Trim("xx", "x"), "");
}

TEST(LogText, GetLocalTimeIsATimeOfDay) {
    // The clock's reading cannot be predicted, so only the ranges are checked. The bound of 61
    // lets a second of 60 through, as in a leap second.
    const TSystemTime t = GetLocalTime();
    EXPECT_LT(t.wHour, 24);
    EXPECT_LT(t.wMinute, 60);
    EXPECT_LT(t.wSecond, 61);
    EXPECT_LT(t.wMilliseconds, 1000);
}

// An empty text does not count as digits. The row "/:" holds the characters just before '0' and
// just after '9' in ASCII.
TEST(AllDigits, OnlyDecimalDigitsAndAtLeastOne) {
    const std::pair<const char*, bool> cases[] = {
        {"0", true},   {"0123456789", true}, {"", false},    {" 1", false},
        {"1 ", false}, {"-1", false},        {"12a", false}, {"/:", false},
    };
    for (const auto& [text, digits] : cases) EXPECT_EQ(AllDigits(text), digits) << text;
}

}  // namespace

TEST(Utf8, NextCodePointTakesStrayBytesAlone) {
    // Next is the position expected after one call that starts at 0, which is the number of bytes
    // used up.
    struct TCase {
        std::string Text;
        std::optional<char32_t> Code;
        size_t Next;
    };
    for (const TCase& C : {TCase{"A", U'A', 1}, TCase{"Ж!", U'Ж', 2}, TCase{"€", U'€', 3},
                           TCase{"\xF0\x9F\x98\x80", U'\U0001F600', 4},
                           TCase{"\x80"
                                 "A",
                                 std::nullopt, 1},              // a stray continuation byte
                           TCase{"\xD0", std::nullopt, 1},      // cut at the end
                           TCase{"\xE2\x82", std::nullopt, 1},  // cut at the end
                           TCase{"\xD0"
                                 "A",
                                 std::nullopt, 1},  // no continuation
                           TCase{"\xF8\x80\x80\x80", std::nullopt, 1}}) {
        // The position is both input and output. After a bad sequence it moves by one byte only,
        // so a caller's loop always advances and a good character right behind is not lost: with
        // D0 followed by A, the next call starts at the A.
        size_t Pos = 0;
        EXPECT_EQ(NextCodePoint(C.Text, Pos), C.Code) << C.Text;
        EXPECT_EQ(Pos, C.Next) << C.Text;
    }
}
