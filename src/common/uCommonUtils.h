// Small types and text helpers shared by every layer below the user interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

// A counted byte string: frames, payloads and value texts. It may hold any byte, zero included.
// User-visible texts are UTF-8 in the same type.
using TBytes = std::string;

// A variant as the register value needs it: null, a number, a text, an array of signed 32-bit
// integers (the only kind that is a register) or an array of another element type.
using TVariant =
    std::variant<std::monostate, double, std::string, std::vector<int32_t>, std::vector<double>>;

// One register's value for one hose.
struct TPar {
    TVariant Reg;      // the register code, as made by RegisterValue
    TBytes Text;       // value in protocol form; empty = nothing read / nothing to write
    std::string Name;  // display name, copied from the descriptor
};
using TParList = std::vector<TPar>;

// Result codes of every operation that talks to the device (0 = success).
namespace kvr {
inline constexpr int32_t Undetermined = -1;  // answers that could not be trusted
inline constexpr int32_t Ok = 0;
inline constexpr int32_t CrcError = 1;
inline constexpr int32_t NoAnswer = 2;
inline constexpr int32_t BadAnswer = 3;
inline constexpr int32_t PortWriteError = 4;
inline constexpr int32_t Exception = 5;
inline constexpr int32_t Ack = 6;
inline constexpr int32_t ParseError = 7;
inline constexpr int32_t Cancelled = 12;  // an exchange its caller stopped before it began
inline constexpr int32_t Nak = 21;
inline constexpr int32_t Can = 24;
}  // namespace kvr

// The message of a result code; Heading names the failed command and is used only for codes
// without a text of their own.
std::string ResultText(int32_t Code, const std::string& Heading);

// Number text.
int32_t StripLeadingZeros(TBytes& S);  // returns the number of characters removed
TBytes DigitField(const TBytes& Text, int32_t Width);
bool AllDigits(const TBytes& S);  // at least one character, every one a decimal digit

// Blanks at the ends of a line of text: blanks, tabs, and the carriage return of a line that came
// from Windows.
inline constexpr std::string_view kBlanks = " \t\r";
// S without the characters of Blanks at both ends, or at its end only.
std::string Trim(std::string_view S, std::string_view Blanks = kBlanks);
std::string TrimRight(std::string_view S, std::string_view Blanks = kBlanks);

// Strict signed 32-bit decimal conversion: optional leading blanks, optional sign, digits, nothing
// after them. False for empty text, other characters or a value out of range.
bool TryStrToInt(const std::string& Text, int32_t& Value);
// The same for a signed 64-bit value.
bool TryStrToInt64(const std::string& Text, int64_t& Value);

// The code point of the UTF-8 sequence at Pos, Pos moved past it; a byte that starts no complete
// sequence (a stray continuation byte, a lead byte without its continuation, 0xF8 and up) is
// taken alone and gives none.
std::optional<char32_t> NextCodePoint(std::string_view Text, size_t& Pos);

// True when Text is UTF-8 through and through (every byte part of a whole sequence).
bool IsUtf8(std::string_view Text);
// Text in Windows-1251, the code page of Russian Windows (Notepad's "ANSI"), as UTF-8; its one
// unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view Text);
// A path as UTF-8 text, on every system (a Windows path's string() fails on letters outside the
// code page).
std::string PathUtf8(const std::filesystem::path& Path);
// A path given as UTF-8 text, on every system: PathUtf8's inverse (a Windows path made from a
// plain std::string reads it in the ANSI code page, which holds no Cyrillic on most systems).
std::filesystem::path PathFromUtf8(std::string_view Utf8);

// The texts one after the other, in one allocation's worth of appends.
std::string Cat(std::initializer_list<std::string_view> Parts);

// Letter case folding for comparisons that ignore case: Latin and Cyrillic letters of UTF-8 text.
std::string FoldCase(const std::string& Utf8);
bool SameText(const std::string& A, const std::string& B);

// Time of day as the exchange log stamps it.
struct TSystemTime {
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
TSystemTime GetLocalTime();

// Exchange log text.
enum TLogDirection : uint8_t { ldSent = 0, ldReceived = 1, ldIncomplete = 2 };
std::string ZeroPad(int32_t Value, int32_t Width);
std::string LogTimeText(const TSystemTime& Time);
std::string DirectionMark(uint8_t Direction);
std::string HexText(const TBytes& Data);
// HexText read back: two digits a byte (either case), one blank between bytes; false for any other
// text.
bool ParseHexText(std::string_view Text, TBytes& Bytes);
int HexDigit(char C);  // the value of a hexadecimal digit, either case; -1 for any other
// One to eight hexadecimal digits (either case) and nothing else, as an unsigned 32-bit value.
bool TryHexToUInt32(std::string_view Text, uint32_t& Value);
// The mark of a line of bytes that are no reply and were thrown away, and the words that say why:
// they came after an attempt had ended, they were waiting before a request went out, they are the
// request's own echo, or the answer to the request before sent once more.
inline constexpr const char* kDiscardedMark = "--";
enum class TDiscard : uint8_t { dsLate, dsWaiting, dsEcho, dsRepeat };
inline constexpr const char* kDiscardedNote = "(после таймаута, отброшено)";
inline constexpr const char* kWaitingNote = "(до запроса, отброшено)";
inline constexpr const char* kEchoNote = "(эхо запроса)";
inline constexpr const char* kRepeatNote = "(повтор прежнего ответа, отброшено)";
const char* DiscardNote(TDiscard Why);

}  // namespace kv
