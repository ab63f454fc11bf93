// kvset540-cli's side of the console: its arguments as UTF-8, and its UTF-8 output shown as Russian
// text in a Windows console whatever the console's code page.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The program's arguments as UTF-8, in the argc/argv form RunCli takes. On Windows they are taken
// from the UTF-16 command line (main's argv holds them in the ANSI code page, in which a Cyrillic
// folder or "Симулятор" does not survive); elsewhere they are main's own.
class TUtf8Arguments {
public:
    TUtf8Arguments(int argc, char** argv);
    TUtf8Arguments(const TUtf8Arguments&) = delete;
    TUtf8Arguments& operator=(const TUtf8Arguments&) = delete;

    int Count() const { return static_cast<int>(Texts.size()); }
    char** Values() { return Pointers.data(); }

private:
    void Take(std::vector<std::string> Arguments);

    std::vector<std::string> Texts;
    std::vector<char*> Pointers;  // into Texts, ended by a null pointer as argv is
};

// UTF-8 text as UTF-16; a byte that begins no complete sequence becomes U+FFFD.
std::u16string Utf16Text(std::string_view Utf8);

// The length of Text without an incomplete UTF-8 sequence at its end (a lead byte still waiting
// for continuation bytes); Text's whole length when it ends on a complete character or on a byte
// that could begin none.
size_t CompleteUtf8Length(std::string_view Text);

// Writes UTF-16 text where it is shown (the console's wide-character output); false on failure.
using TWideWriter = bool (*)(void* Context, std::u16string_view Text);

// A stream buffer that takes UTF-8 text and hands it to Write as UTF-16, a whole character at a
// time: the start of a sequence that a flush or a full buffer cuts off is kept until the rest of
// it comes. At its end whatever is left is written, an incomplete sequence as U+FFFD.
class TWideTextBuf : public std::streambuf {
public:
    TWideTextBuf(TWideWriter Write, void* Context) : Write(Write), Context(Context) { Reset(0); }
    ~TWideTextBuf() override;
    TWideTextBuf(const TWideTextBuf&) = delete;
    TWideTextBuf& operator=(const TWideTextBuf&) = delete;

protected:
    int_type overflow(int_type C) override;
    int sync() override;

private:
    // Writes the complete characters of the buffer (with Final every byte) and keeps the rest.
    bool Pass(bool Final);
    void Reset(size_t Kept);  // the buffer empty but for its first Kept bytes

    TWideWriter Write;
    void* Context;
    std::array<char, 4096> Area{};
};

// While it lives, std::cout and std::cerr, each when it is a console, write through a
// TWideTextBuf to the console's wide-character output (WriteConsoleW), so that a console of any
// code page (866 by default in Russian Windows) shows the Russian text; to a file or a pipe they
// write the UTF-8 bytes as before. Does nothing on other systems, whose terminals take UTF-8.
class TConsoleOutput {
public:
    TConsoleOutput();
    ~TConsoleOutput();  // the streams flushed and given their own buffers back
    TConsoleOutput(const TConsoleOutput&) = delete;
    TConsoleOutput& operator=(const TConsoleOutput&) = delete;

private:
    struct TStream {
        std::ostream* Stream = nullptr;
        std::streambuf* Own = nullptr;  // the stream's buffer before
        std::optional<TWideTextBuf> Console;
    };
    std::array<TStream, 2> Streams;
};

}  // namespace kv
