// Result texts, number text and the small text helpers shared below the user interface.
#include "common/uCommonUtils.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace kv {

namespace {

// Turns result codes, numbers, bytes, paths and clock time into text, and reads numbers, hex and
// UTF-8 back from it. No function keeps state between calls, so they can be called in any order.
// The integer readers share one range-checked parser, the hex readers share one digit lookup, and
// comparison without case goes through a folding pass over raw UTF-8 bytes. Failure is reported by
// a bool or an empty optional rather than by an exception. The number readers write their output
// only on success, whereas the hex byte reader clears its output first and fills it as it goes.
struct TResultEntry {
    int32_t Code;
    const char* Text;
};

// Every result code that has a text of its own.
constexpr TResultEntry kResultTexts[] = {
    {-1, "Неопределенный результат операции"},
    {1, "Ошибка CRC"},
    {2, "Устройство не отвечает"},
    {3, "Некорректный ответ"},
    {4, "Ошибка записи в COM-порт"},
    {5, "Исключительная ситуация"},
    {6, "Команда принята"},
    {7, "Ошибка при разборе ответа"},
    {8, "Нет модуля расширения с запрошенным номером"},
    {9, "Нет параметра модуля рсаширения с запрошенным кодом"},
    {10, "Внутренняя ошибка устройства"},
    {11, "Параметр не записан"},
    {12, "Прервано пользователем"},
    {13, "Ошибка открытия лог-файла"},
    {14, "Пустое значение параметра"},
    {21, "Невозможно выполнить команду"},
    {24, "Данные не приняты"},
    {101, "Неизвестный (зарезервированный) код символа или некорректный формат запроса"},
    {102, "Недопустимое значение дозы отпуска"},
    {103, "Недопустимое значение признака \"полного бака\""},
    {104, "Недопустимое значение типа отпуска"},
    {108, "Отпуск по стоимости, пересчитанной в объем, невозможен"},
    {109, "Ни один из запрошенных параметров не поддерживается"},
    {110, "Длина ответа превышает максимально допустимую длину пакета"},
    {111, "Состояние ТРК не позволяет обработать команду"},
    {112, "Запрос имеет лишние (неизвестные) числовые значения, не равные нулю"},
    {113, "Запрос имеет лишние или недопустимые типы связок"},
    {114, "В запросе отсутствуют необходимые связки (данные)"},
    {115, "Запрошенный (или смежный с ним) пост налива занят"},
    {151, "Недопустимое значение параметра"},
    {152, "Параметр только для чтения"},
    {153, "Текущие настройки или состояние ТРК не позволяют изменить параметр"},
    {154, "Отсутствует заданная доза (параметры отпуска в неопределенном состоянии)"},
    {155, "Параметр только для записи"},
    {156, "Пароль отклонен"},
    {157, "Требуется пароль администратора"},
    {158, "Выключен тумблер (провод) \"Настройка\""},
    {159, "Нарушен специальный порядок доступа к параметру"},
    {201, "Ошибка без указания причины"},
    {202, "Неверный пароль"},
    {203, "Неверное значение показаний мерника или юстировочного коэффициента"},
    {204,
     "Достигнут предел регулирования или большая разница между заданной дозой и показаниями "
     "мерника"},
    {205, "Неверное значение дискретности"},
    {206, "Превышено максимальное количество операций записей суммарника"},
    {207, "Превышено максимальное количество операций юстировки"},
    {208, "Неверное значение количества импульсов датчика расход"},
    {209, "Возможность предустановки суммарников заблокирована с момента первого задания дозы"},
    {210, "Юстировка невозможна при включенной термокомпенсации"},
    {211, "Неверное значение режима термокомпенсации"},
};

// Strict decimal conversion into [Min, Max]: blanks, optional sign, at least one digit, nothing
// after.
bool ParseDecimal(const std::string& Text, int64_t Min, int64_t Max, int64_t& Value) {
    // Only the space character is skipped here; a tab, or a blank after the sign or the digits,
    // makes the text invalid.
    size_t i = 0;
    const size_t n = Text.size();
    while (i < n && Text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) {
        negative = Text[i] == '-';
        ++i;
    }
    // Catches empty text, blanks alone and a sign with no digit after it.
    if (i >= n) return false;
    // Accumulate as a negative number so that the minimum of the range fits.
    int64_t acc = 0;
    for (; i < n; ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Tests for overflow before it can happen. Division truncates toward zero, so for digit 8
        // the limit is -922337203685477580 and that acc passes, giving exactly the 64-bit minimum;
        // for digit 9 the limit is -922337203685477579 and the same acc is refused.
        if (acc < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
        acc = acc * 10 - digit;
    }
    if (!negative) {
        // A value without a minus sign is checked against Max only, and a negative one against Min
        // only, so the range passed in must contain zero. With Max at the 64-bit maximum this also
        // refuses the one acc whose negation would overflow.
        if (acc < -Max) return false;
        acc = -acc;
    } else if (acc < Min) {
        return false;
    }
    // Reached only after all the checks, so a failed conversion leaves the caller's Value as it
    // was.
    Value = acc;
    return true;
}

// C must be below 0x800, the limit of two-byte sequences. FoldCase keeps to this, passing nothing
// above 0x045F except 0x0491. For example, 0x0430 gives 0xD0 0xB0.
void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else {  // only two-byte sequences are produced here
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

}  // namespace

std::string Cat(std::initializer_list<std::string_view> Parts) {
    std::string S;
    for (const std::string_view P : Parts) S += P;
    return S;
}

const char* DiscardNote(TDiscard Why) {
    switch (Why) {
        case TDiscard::dsWaiting:
            return kWaitingNote;
        case TDiscard::dsEcho:
            return kEchoNote;
        case TDiscard::dsRepeat:
            return kRepeatNote;
        // Leaves the switch for the return below it, which also serves any value outside the
        // enumeration.
        case TDiscard::dsLate:
            break;
    }
    return kDiscardedNote;
}

// Success gives an empty string. A code found in the table gives its own text and Heading is
// dropped; otherwise code 50 gives the heading followed by "(код 50)", or "Ошибка, код 50" when
// the heading is empty.
std::string ResultText(int32_t Code, const std::string& Heading) {
    if (Code == 0) return std::string();
    for (const auto& e : kResultTexts) {
        if (e.Code == Code) return e.Text;
    }
    const std::string n = std::to_string(Code);
    if (!Heading.empty()) return Heading + " (код " + n + ")";
    return "Ошибка, код " + n;
}

// Edits S in place and keeps its last character even when that is a zero: "000" becomes "0" and 2
// is returned. Empty text stays empty and gives 0.
int32_t StripLeadingZeros(TBytes& S) {
    size_t count = 0;
    while (count + 1 < S.size() && S[count] == '0') ++count;
    // Gives back one zero before a decimal point, so "00.5" becomes "0.5" with 1 removed, not
    // ".5". The index is in range because the loop stops at the last character at the latest.
    if (count > 0 && S[count] == '.') --count;
    S.erase(0, count);
    return static_cast<int32_t>(count);
}

bool AllDigits(const TBytes& S) {
    if (S.empty()) return false;
    for (const char c : S) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Makes the text exactly Width characters long: "7" at width 3 becomes "007", and "12345" becomes
// "345", the leading characters being lost without notice. The characters are not checked to be
// digits.
TBytes DigitField(const TBytes& Text, int32_t Width) {
    // A negative width counts as zero and gives an empty field; cast directly, it would become a
    // huge size.
    const size_t w = Width < 0 ? 0 : static_cast<size_t>(Width);
    if (Text.size() < w) return TBytes(w - Text.size(), '0') + Text;
    if (Text.size() > w) return Text.substr(Text.size() - w);
    return Text;
}

std::string PathUtf8(const std::filesystem::path& Path) {
    // In C++20 u8string() returns char8_t units, which do not convert to std::string implicitly,
    // so the bytes are copied one by one below.
    const std::u8string S = Path.u8string();
    return {S.begin(), S.end()};
}

std::filesystem::path PathFromUtf8(std::string_view Utf8) {
    return std::filesystem::path(std::u8string(Utf8.begin(), Utf8.end()));
}

std::string Trim(std::string_view S, std::string_view Blanks) {
    const size_t b = S.find_first_not_of(Blanks);
    // Text made only of blanks ends here, since substr with npos as its start would throw.
    if (b == std::string_view::npos) return {};
    return TrimRight(S.substr(b), Blanks);
}

std::string TrimRight(std::string_view S, std::string_view Blanks) {
    const size_t e = S.find_last_not_of(Blanks);
    return e == std::string_view::npos ? std::string() : std::string(S.substr(0, e + 1));
}

bool TryStrToInt(const std::string& Text, int32_t& Value) {
    int64_t v = 0;
    if (!ParseDecimal(Text, std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max(), v))
        return false;
    // The cast loses nothing, because the parser has already held v to the 32-bit range.
    Value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(const std::string& Text, int64_t& Value) {
    return ParseDecimal(Text, std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max(), Value);
}

// Pos must be below Text.size() on entry, as the first byte is read unchecked. For 0xD0 0x96 the
// lead byte leaves 0x10, and the continuation byte makes it (0x10 << 6) | 0x16 = 0x0416.
std::optional<char32_t> NextCodePoint(std::string_view Text, size_t& Pos) {
    const auto B0 = static_cast<unsigned char>(Text[Pos++]);
    if (B0 < 0x80) return B0;
    size_t Extra = 0;
    char32_t Code = 0;
    if (B0 >= 0xF0 && B0 < 0xF8) {
        Extra = 3;
        Code = B0 & 0x07;
    } else if (B0 >= 0xE0 && B0 < 0xF0) {
        Extra = 2;
        Code = B0 & 0x0F;
    } else if (B0 >= 0xC0 && B0 < 0xE0) {
        Extra = 1;
        Code = B0 & 0x1F;
    } else {
        return std::nullopt;  // a continuation byte, or 0xF8 and up
    }
    // Pos is already past the lead byte, so a sequence ending exactly at the end of the text
    // passes. On this and the other failures Pos has moved by one byte only, and the next call
    // resumes at the byte after the lead.
    if (Pos + Extra > Text.size()) return std::nullopt;
    for (size_t I = 0; I < Extra; ++I) {
        const auto B = static_cast<unsigned char>(Text[Pos + I]);
        if ((B & 0xC0) != 0x80) return std::nullopt;
        Code = (Code << 6) | (B & 0x3F);
    }
    // The continuation bytes are skipped only once all of them have been checked.
    Pos += Extra;
    return Code;
}

// Empty text counts as UTF-8. A zero byte does too, because the test is whether a code point was
// returned, not whether it is nonzero.
bool IsUtf8(std::string_view Text) {
    for (size_t Pos = 0; Pos < Text.size();)
        if (!NextCodePoint(Text, Pos)) return false;
    return true;
}

// Does not test whether Text is UTF-8 already; such text would be encoded a second time, so the
// caller must know the encoding.
std::string Cp1251ToUtf8(std::string_view Text) {
    // The code points of 0x80..0xFF.
    static constexpr char16_t kUpper[128] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411,
        0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
        0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
        0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
        0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D,
        0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
        0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    };
    std::string Out;
    Out.reserve(Text.size() * 2);
    for (const char Ch : Text) {
        const auto B = static_cast<unsigned char>(Ch);
        if (B < 0x80) {
            Out += Ch;
            continue;
        }
        const char16_t C = kUpper[B - 0x80];
        // Code points below 0x800 take two bytes, the others three; the final byte is formed alike
        // for both and is added after the branch. For example, 0x2116 becomes 0xE2 0x84 0x96.
        if (C < 0x800) {
            Out += static_cast<char>(0xC0 | (C >> 6));
        } else {
            Out += static_cast<char>(0xE0 | (C >> 12));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        }
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
    return Out;
}

// Works on bytes without validating them: whatever is not a listed capital, broken sequences and
// accented Latin letters included, is copied unchanged. Each replacement is as long as what it
// replaces, so the result has the byte length of the input.
std::string FoldCase(const std::string& Utf8) {
    std::string out;
    out.reserve(Utf8.size());
    const size_t n = Utf8.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(Utf8[i]);
        if (b >= 'A' && b <= 'Z') {
            out += static_cast<char>(b + ('a' - 'A'));
            continue;
        }
        // These two lead bytes cover the capitals handled here; a lead byte at the very end of the
        // text has no partner and is copied as it is.
        if ((b == 0xD0 || b == 0xD2) && i + 1 < n) {
            const auto b2 = static_cast<unsigned char>(Utf8[i + 1]);
            char32_t c = 0;
            if (b == 0xD2) {
                if (b2 == 0x90) c = 0x0491;         // Ґ
            } else if (b2 >= 0x90 && b2 <= 0xAF) {  // А..Я
                // Small letters lie 0x20 above these capitals, and 0x50 above those of the next
                // branch. The lead byte may change: 0xD0 0xA0 (0x0420) becomes 0xD1 0x80 (0x0440).
                c = 0x0410 + (b2 - 0x90) + 0x20;
            } else if (b2 >= 0x80 && b2 <= 0x8F) {  // Ѐ..Џ: Ё, Є, І, Ї, Ў and the rest
                c = 0x0400 + (b2 - 0x80) + 0x50;
            }
            if (c != 0) {
                AppendUtf8(out, c);
                // Steps over the second byte, which is already part of the folded letter.
                ++i;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

bool SameText(const std::string& A, const std::string& B) {
    return FoldCase(A) == FoldCase(B);
}

TSystemTime GetLocalTime() {
    using namespace std::chrono;
    // The clock is read once, so the seconds and the milliseconds belong to the same instant.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
#if defined(_WIN32)
    // The Windows function takes the result first and the POSIX one takes it second; both fill the
    // local tm instead of a shared static buffer.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    TSystemTime st;
    st.wHour = static_cast<uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<uint16_t>(tm.tm_min);
    st.wSecond = static_cast<uint16_t>(tm.tm_sec);
    // The remainder is negative for a clock before the epoch; -1 becomes 999, so the unsigned
    // field does not wrap.
    st.wMilliseconds = static_cast<uint16_t>(ms < 0 ? ms + 1000 : ms);
    return st;
}

// Zeros go in front of the whole text and a minus sign counts toward Width, so -5 at width 3 gives
// "0-5". Longer numbers are not cut.
std::string ZeroPad(int32_t Value, int32_t Width) {
    std::string s = std::to_string(Value);
    if (Width > 0 && s.size() < static_cast<size_t>(Width))
        s.insert(0, static_cast<size_t>(Width) - s.size(), '0');
    return s;
}

// Milliseconds follow a colon and take three digits, as in "09:05:07:042".
std::string LogTimeText(const TSystemTime& Time) {
    return ZeroPad(Time.wHour, 2) + ":" + ZeroPad(Time.wMinute, 2) + ":" +
           ZeroPad(Time.wSecond, 2) + ":" + ZeroPad(Time.wMilliseconds, 3);
}

std::string DirectionMark(uint8_t Direction) {
    switch (Direction) {
        case ldSent:
            return ">>";
        case ldReceived:
            return "<<";
        // Covers ldIncomplete and every value outside the enumeration.
        default:
            return "::";
    }
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

bool TryHexToUInt32(std::string_view Text, uint32_t& Value) {
    // Eight digits fill 32 bits exactly, so this limit is what keeps the multiplication below from
    // overflowing.
    if (Text.empty() || Text.size() > 8) return false;
    uint32_t v = 0;
    for (const char c : Text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    Value = v;
    return true;
}

// Empty text succeeds with no bytes. After a failure Bytes still holds those read before the bad
// spot, so check the result before using it. Text must not view Bytes, which is cleared first.
bool ParseHexText(std::string_view Text, TBytes& Bytes) {
    Bytes.clear();
    // Each step covers two digits and the blank after them, so a valid text of n bytes is 3n - 1
    // characters long.
    for (size_t i = 0; i < Text.size(); i += 3) {
        if (i + 2 > Text.size()) return false;
        const int Hi = HexDigit(Text[i]);
        const int Lo = HexDigit(Text[i + 1]);
        if (Hi < 0 || Lo < 0) return false;
        if (i + 2 < Text.size() && Text[i + 2] != ' ') return false;
        // Without this test "01 " would pass, since the step of three would land exactly on the
        // end and finish the loop.
        if (i + 3 == Text.size()) return false;  // a blank at the end
        Bytes += static_cast<char>(Hi * 16 + Lo);
    }
    return true;
}

std::string HexText(const TBytes& Data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(Data.size() * 3);
    for (const char c : Data) {
        // A plain char may be signed; without the conversion a byte from 0x80 up could give a
        // negative index into kDigits.
        const auto b = static_cast<unsigned char>(c);
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
        s += ' ';
    }
    // The test matters for empty data, as pop_back on an empty string is undefined.
    if (!s.empty()) s.pop_back();  // no blank after the last byte
    return s;
}

}  // namespace kv
