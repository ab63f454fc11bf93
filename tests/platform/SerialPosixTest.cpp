// The POSIX serial backend on a pseudo-terminal: line settings, raw bytes both ways, reads that
// never wait, the exclusive open, bounded writes and a far end that goes away.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "channel/uCanal.h"
#include "platform/uSystemPort.h"
#include "platform/uSystemPortPosix.h"

using namespace kv;  // the program's names

namespace {

// A pseudo-terminal pair: the test holds the master, the port under test opens SlavePath.
class Pty {
public:
    Pty() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) return;
        SlavePath = ::ptsname(Master);
        ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { CloseMaster(); }
    void CloseMaster() {
        if (Master >= 0) ::close(Master);
        Master = -1;
    }
    TBytes ReadMaster(size_t Want) const {
        TBytes Got;
        for (int Round = 0; Round < 200 && Got.size() < Want; ++Round) {
            pollfd P{Master, POLLIN, 0};
            if (::poll(&P, 1, 10) <= 0) continue;
            char Buf[512];
            const ssize_t N = ::read(Master, Buf, sizeof Buf);
            if (N > 0) Got.append(Buf, static_cast<size_t>(N));
        }
        return Got;
    }
    void WriteMaster(const TBytes& S) const {
        ASSERT_EQ(::write(Master, S.data(), S.size()), static_cast<ssize_t>(S.size()));
        ::usleep(2000);  // let the line discipline pass them on
    }
    int Master = -1;
    std::string SlavePath;
};

// The channel's own port settings, the backend made by the system factory.
std::unique_ptr<TComPort> ChannelPort(const std::string& Path) {
    const TCanal Canal{RealClock()};
    auto Port = std::make_unique<TComPort>();
    Port->Name = Canal.ComPort().Name;
    Port->Settings = Canal.ComPort().Settings;
    Port->SetFactory(SystemPortFactory());
    Port->Port = Path;
    return Port;
}

TEST(SerialPosixTest, ChannelSettingsAreRawSevenEvenTwoAt4800) {
    TCanal Canal{RealClock()};
    termios T{};
    T.c_iflag = ICRNL | IXON | INPCK | ISTRIP;
    T.c_oflag = OPOST | ONLCR;
    T.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    T.c_cflag = CS8 | PARODD | CRTSCTS;
    T.c_cc[VMIN] = 1;
    ASSERT_TRUE(PosixLineSettings(Canal.ComPort().Settings, T));
    EXPECT_EQ(T.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_TRUE(T.c_cflag & PARENB);
    EXPECT_FALSE(T.c_cflag & PARODD);
    EXPECT_TRUE(T.c_cflag & CSTOPB);
    EXPECT_TRUE(T.c_cflag & CREAD);
    EXPECT_TRUE(T.c_cflag & CLOCAL);
    EXPECT_FALSE(T.c_cflag & CRTSCTS);
    EXPECT_EQ(::cfgetospeed(&T), static_cast<speed_t>(B4800));
    EXPECT_EQ(::cfgetispeed(&T), static_cast<speed_t>(B4800));
    EXPECT_EQ(T.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(T.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP | IGNPAR | IGNBRK), 0u);
    // Bytes received with a parity or framing error come marked.
    EXPECT_EQ(T.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
    EXPECT_EQ(T.c_oflag & OPOST, 0u);
    EXPECT_EQ(T.c_cc[VMIN], 0);
    EXPECT_EQ(T.c_cc[VTIME], 0);

    TPortSettings Odd;
    Odd.BaudRate = 9600;
    Odd.Parity = TParityBits::prOdd;
    Odd.XonXoffOut = true;
    Odd.XonChar = 17;
    Odd.XoffChar = 19;
    ASSERT_TRUE(PosixLineSettings(Odd, T));
    EXPECT_EQ(T.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(T.c_cflag & (PARENB | PARODD | CSTOPB), static_cast<tcflag_t>(PARENB | PARODD));
    EXPECT_TRUE(T.c_iflag & IXON);
    EXPECT_EQ(T.c_cc[VSTART], 17);
    EXPECT_EQ(::cfgetospeed(&T), static_cast<speed_t>(B9600));

    Odd.BaudRate = 4801;
    EXPECT_FALSE(PosixLineSettings(Odd, T));
}

// What tcgetattr reads back, against the channel's own request: a driver that did not take the
// speed, the size, the parity or the stop bits is named; a pseudo-terminal's 8 bits without
// parity are no refusal, and nothing else of it is excused.
TEST(SerialPosixTest, SettingsReadBackNameWhatThePortDidNotTake) {
    const TCanal Canal{RealClock()};
    const TPortSettings& S = Canal.ComPort().Settings;
    termios Asked{};
    ASSERT_TRUE(PosixLineSettings(S, Asked));
    const TLineForm Form = PosixLineForm(Asked);
    EXPECT_EQ(Form,
              (TLineForm{4800, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits}));
    const auto Size = [](tcflag_t Cs) {
        return [Cs](termios& T) { T.c_cflag = (T.c_cflag & ~CSIZE) | Cs; };
    };
    const auto Speed = [](speed_t In, speed_t Out) {
        return [In, Out](termios& T) {
            ::cfsetispeed(&T, In);
            ::cfsetospeed(&T, Out);
        };
    };
    const auto Clear = [](tcflag_t Bits) { return [Bits](termios& T) { T.c_cflag &= ~Bits; }; };
    const auto Set = [](tcflag_t Bits) { return [Bits](termios& T) { T.c_cflag |= Bits; }; };
    const auto Pty8N = [](termios& T) { T.c_cflag = (T.c_cflag & ~(CSIZE | PARENB)) | CS8; };
    struct TCase {
        const char* Name;
        std::function<void(termios&)> Driver;  // what the driver made of the request
        bool Pty;
        std::string NotTaken;  // "" for a port that took it all
    };
    const TCase Cases[] = {
        {"all taken", [](termios&) {}, false, ""},
        {"8 bits", Size(CS8), false, "биты данных 7 (у порта 8)"},
        {"no parity", Clear(PARENB), false, "четность четная (у порта нет)"},
        {"odd parity", Set(PARODD), false, "четность четная (у порта нечетная)"},
        {"one stop bit", Clear(CSTOPB), false, "стоп-биты 2 (у порта 1)"},
        {"9600 baud", Speed(B9600, B9600), false, "скорость 4800 (у порта 9600)"},
        {"input as output", Speed(B0, B4800), false, ""},
        {"a speed without a number", Speed(B50, B50), false, "скорость 4800 (у порта 0)"},
        {"8N on a pseudo-terminal", Pty8N, true, ""},
        {"8N elsewhere", Pty8N, false, "биты данных 7 (у порта 8), четность четная (у порта нет)"},
        {"8 bits odd parity on a pseudo-terminal",
         [](termios& T) { T.c_cflag = (T.c_cflag & ~CSIZE) | CS8 | PARODD; }, true,
         "биты данных 7 (у порта 8), четность четная (у порта нечетная)"},
        {"one stop bit on a pseudo-terminal",
         [&](termios& T) {
             Pty8N(T);
             T.c_cflag &= ~CSTOPB;
         },
         true, "стоп-биты 2 (у порта 1)"},
        {"9600 baud on a pseudo-terminal", Speed(B9600, B9600), true,
         "скорость 4800 (у порта 9600)"},
    };
    for (const TCase& C : Cases) {
        termios Got = Asked;
        C.Driver(Got);
        const std::string Text = LineFormNotTaken(LineFormOf(S), PosixLineForm(Got), C.Pty);
        EXPECT_EQ(Text, C.NotTaken.empty() ? ""
                                           : "порт не принял настройки линии: " + C.NotTaken +
                                                 "; драйвер адаптера их не поддерживает: "
                                                 "подключите другой адаптер")
            << C.Name;
    }
}

// A tty with PARMRK marks a byte received with a parity or framing error as 0xFF 0x00 X and
// doubles a byte 0xFF: the decoder gives the bytes and counts the marked ones, the same for the
// stream whole, cut once anywhere and cut into single bytes.
TEST(SerialPosixTest, MarkedInputDecodesAlikeHoweverTheReadsCutIt) {
    struct TCase {
        TBytes Raw, Bytes;
        size_t Marked;
    };
    const TCase Cases[] = {
        {"", "", 0},
        {TBytes("\x7F\x02\x30\x03\x03\x43", 6), TBytes("\x7F\x02\x30\x03\x03\x43", 6), 0},
        {TBytes("A\xFF\x00"
                "BC",
                5),
         "ABC", 1},
        {"\xFF\xFF", "\xFF", 0},
        {TBytes("\xFF\x00\x00", 3), TBytes(1, '\0'), 1},  // a break
        {TBytes("\xFF\x00\xFF", 3), "\xFF", 1},           // 0xFF with an error
        {TBytes("\xFF\xFF\xFF\x00\x41\xFF\xFF", 7), "\xFF\x41\xFF", 1},
        {TBytes("\xFF\x00\x31\xFF\x00\x32", 6), "12", 2},
        {"\xFF\x41", "\xFF\x41", 1},  // no line discipline sends it: no clean byte either
    };
    for (const TCase& C : Cases) {
        const std::string Name = HexText(C.Raw);
        TMarkDecoder Whole;
        TBytes Out;
        EXPECT_EQ(Whole.Feed(C.Raw, Out), C.Marked) << Name;
        EXPECT_EQ(Out, C.Bytes) << Name;
        for (size_t Cut = 1; Cut < C.Raw.size(); ++Cut) {
            TMarkDecoder Two;
            TBytes Parts;
            const size_t Marked =
                Two.Feed(C.Raw.substr(0, Cut), Parts) + Two.Feed(C.Raw.substr(Cut), Parts);
            EXPECT_EQ(Marked, C.Marked) << Name << " cut at " << Cut;
            EXPECT_EQ(Parts, C.Bytes) << Name << " cut at " << Cut;
        }
        TMarkDecoder Single;
        TBytes Bytes;
        size_t Marked = 0;
        for (const char B : C.Raw) Marked += Single.Feed(TBytes(1, B), Bytes);
        EXPECT_EQ(Marked, C.Marked) << Name << " byte by byte";
        EXPECT_EQ(Bytes, C.Bytes) << Name << " byte by byte";
    }
    // A mark begun and then cleared away leaves nothing for the next bytes.
    TMarkDecoder D;
    TBytes Out;
    EXPECT_EQ(D.Feed(TBytes("A\xFF\x00", 3), Out), 0u);
    EXPECT_EQ(Out, "A");
    D.Reset();
    EXPECT_EQ(D.Feed("B", Out), 0u);
    EXPECT_EQ(Out, "AB");
}

TEST(SerialPosixTest, PseudoTerminalOpensWithWhatItCanCarry) {
    Pty P;
    ASSERT_FALSE(P.SlavePath.empty());
    const int Watch = ::open(P.SlavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(Watch, 0);
    auto Port = ChannelPort(P.SlavePath);
    // No modem lines, and 8 bits without parity whatever is asked: neither is an error.
    Port->Open();
    ASSERT_TRUE(Port->Connected());
    termios T{};
    ASSERT_EQ(::tcgetattr(Watch, &T), 0);
    EXPECT_EQ(::cfgetospeed(&T), static_cast<speed_t>(B4800));
    EXPECT_TRUE(T.c_cflag & CSTOPB);
    EXPECT_EQ(T.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(T.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(T.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
    EXPECT_EQ(T.c_cc[VMIN], 0);
    EXPECT_EQ(T.c_cc[VTIME], 0);
#ifdef __linux__
    // What the read-back found and let through: the pseudo-terminal's own 8 bits, no parity.
    EXPECT_EQ(T.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(T.c_cflag & PARENB);
#endif
    Port->Close();
    ::close(Watch);
}

TEST(SerialPosixTest, BytesPassUnchangedAndReadsNeverWait) {
    Pty P;
    auto Port = ChannelPort(P.SlavePath);
    Port->Open();
    TBytes S = "old";
    EXPECT_EQ(Port->ReadStr(S, 100), 0);  // nothing there: at once, empty
    EXPECT_EQ(S, "");

    const TBytes Frame("\x7F\x02\x0D\x0A\x03\x03\x11\x13\x00\x43", 10);
    EXPECT_EQ(Port->WriteStr(Frame), 10);
    EXPECT_EQ(P.ReadMaster(10), Frame);

    P.WriteMaster(TBytes("\r\n\x11\x13\x7F\x00\x03", 7));
    EXPECT_EQ(Port->ReadStr(S, 100), 7);
    EXPECT_EQ(S, TBytes("\r\n\x11\x13\x7F\x00\x03", 7));

    P.WriteMaster(TBytes(250, 'A'));
    EXPECT_EQ(Port->ReadStr(S, 100), 100);
    EXPECT_EQ(Port->ReadStr(S, 100), 100);
    EXPECT_EQ(Port->ReadStr(S, 100), 50);
    EXPECT_EQ(Port->ReadStr(S, 100), 0);

    // The line discipline doubles a byte 0xFF for the marks of line errors; the port gives it
    // once, also when a read cuts the pair, and a pseudo-terminal has no line errors.
    const TBytes Marks("\xFF\x00\x41\xFF", 4);
    P.WriteMaster(Marks);
    EXPECT_EQ(Port->ReadStr(S, 100), 4);
    EXPECT_EQ(S, Marks);
    P.WriteMaster(Marks);
    TBytes One, Got;
    for (int Read = 0; Read < 6; ++Read) {
        Port->ReadStr(One, 1);
        Got += One;
    }
    EXPECT_EQ(Got, Marks);
    EXPECT_EQ(Port->TakeLineErrors(), 0);
}

TEST(SerialPosixTest, ClearBufferDiscardsWaitingInput) {
    Pty P;
    auto Port = ChannelPort(P.SlavePath);
    Port->Open();
    P.WriteMaster("stale reply");
    Port->ClearBuffer(true, true);
    TBytes S;
    EXPECT_EQ(Port->ReadStr(S, 100), 0);
}

TEST(SerialPosixTest, ASecondOpenOfTheSamePortIsRefused) {
    Pty P;
    auto First = ChannelPort(P.SlavePath);
    auto Second = ChannelPort(P.SlavePath);
    First->Open();
    try {
        Second->Open();
        FAIL() << "opened twice";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code, EBUSY);
        EXPECT_EQ(std::string(E.what()), PortOpenErrorText(EBUSY));
    }
    EXPECT_FALSE(Second->Connected());
#ifdef TIOCGEXCL
    // The refused open leaves the holder's exclusive flag as it was; the holder's close lifts it.
    const int Watch = ::open(P.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Watch >= 0) {  // only a privileged user gets past the flag
        int Exclusive = 0;
        ASSERT_EQ(::ioctl(Watch, TIOCGEXCL, &Exclusive), 0);
        EXPECT_NE(Exclusive, 0);
        First->Close();
        ASSERT_EQ(::ioctl(Watch, TIOCGEXCL, &Exclusive), 0);
        EXPECT_EQ(Exclusive, 0);
        ::close(Watch);
    }
#endif
    First->Close();
    EXPECT_NO_THROW(Second->Open());
}

TEST(SerialPosixTest, PortsThatCannotBeOpenedRaiseTheOpenError) {
    struct TCase {
        std::string Path;
        int Code;
    };
    char Temp[] = "/tmp/kv-notatty-XXXXXX";
    const int Fd = ::mkstemp(Temp);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    for (const TCase& C : {TCase{"/dev/kv-no-such-port", ENOENT}, TCase{Temp, ENOTTY}}) {
        auto Port = ChannelPort(C.Path);
        try {
            Port->Open();
            FAIL() << C.Path;
        } catch (const EComPort& E) {
            EXPECT_EQ(E.Code, C.Code) << C.Path;
            EXPECT_EQ(std::string(E.what()),
                      "Не могу открыть COM порт (win error code: " + std::to_string(C.Code) + ")");
        }
        EXPECT_FALSE(Port->Connected());
    }
    ::unlink(Temp);
}

// The permission advice names a group only when its members may read and write the device.
TEST(SerialPosixTest, TheGroupAdvisedIsOneThatMayReadAndWrite) {
    struct TCase {
        unsigned Mode;
        std::string Group;
    };
    const TCase Cases[] = {
        {S_IFCHR | 0660, "dialout"}, {S_IFCHR | 0060, "dialout"}, {S_IFCHR | 0600, ":root"},
        {S_IFCHR | 0640, ":root"},   {S_IFCHR | 0620, ":root"},   {S_IFCHR | 0606, ":root"},
        {S_IFCHR | 0000, ":root"},   {S_IFREG | 0666, "dialout"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(RightsGroup(C.Mode, "dialout", "root"), C.Group) << std::oct << C.Mode;
    EXPECT_EQ(PortErrorCause(EACCES, TPortStage::stOpen,
                             RightsGroup(S_IFCHR | 0600, "root", "root"), TPortSystem::psPosix),
              "нет прав на порт: открыть устройство может только его владелец (root); попросите "
              "администратора дать вам доступ к порту");
}

// What a refused open of Path tells as its group ("opened", or the code, when it is not refused
// for rights); as root, tried by the user nobody, whom the rights refuse as they refuse a user.
std::string RefusedGroup(const std::string& Path) {
    const auto Try = [&Path] {
        auto Port = ChannelPort(Path);
        try {
            Port->Open();
            return std::string("opened");
        } catch (const EComPort& E) {
            return E.Code == EACCES ? E.Group : "code " + std::to_string(E.Code);
        }
    };
    if (::geteuid() != 0) return Try();
    int Pipe[2];
    if (::pipe(Pipe) != 0) return "no pipe";
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        const std::string Got =
            ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                ? Try()
                : std::string("no setuid");
        const ssize_t N = ::write(Pipe[1], Got.data(), Got.size());
        ::_exit(N == static_cast<ssize_t>(Got.size()) ? 0 : 1);
    }
    ::close(Pipe[1]);
    std::string Got;
    char Buf[256];
    for (ssize_t N; (N = ::read(Pipe[0], Buf, sizeof Buf)) > 0;)
        Got.append(Buf, static_cast<size_t>(N));
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return Got;
}

TEST(SerialPosixTest, ARefusedOpenNamesTheGroupOnlyWhenItMayReadAndWrite) {
    char Temp[] = "/tmp/kv-refused-XXXXXX";
    const int Fd = ::mkstemp(Temp);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    struct stat St {};
    ASSERT_EQ(::stat(Temp, &St), 0);
    const passwd* Owner = ::getpwuid(St.st_uid);
    const group* Group = ::getgrgid(St.st_gid);
    ASSERT_NE(Owner, nullptr);
    ASSERT_NE(Group, nullptr);
    const std::string OwnerName = Owner->pw_name, GroupName = Group->gr_name;
    // Refused: the owner's rights hold none for a user who owns it, and root's file is not
    // nobody's.
    const bool Root = ::geteuid() == 0;
    struct TCase {
        mode_t Mode;
        std::string Group;
    };
    const TCase Cases[] = {
        {Root ? mode_t{0600} : mode_t{0000}, OwnerOnlyGroup(OwnerName)},
        {Root ? mode_t{0640} : mode_t{0040}, OwnerOnlyGroup(OwnerName)},
        {Root ? mode_t{0660} : mode_t{0060}, GroupName},
    };
    for (const TCase& C : Cases) {
        ASSERT_EQ(::chmod(Temp, C.Mode), 0);
        EXPECT_EQ(RefusedGroup(Temp), C.Group) << std::oct << C.Mode;
    }
    ::unlink(Temp);
}

TEST(SerialPosixTest, UnsupportedBaudRateIsRefused) {
    Pty P;
    auto Port = ChannelPort(P.SlavePath);
    Port->Settings.BaudRate = 4801;
    EXPECT_THROW(Port->Open(), EComPort);
    EXPECT_FALSE(Port->Connected());
}

TEST(SerialPosixTest, WriteEndsAtItsTimeOutWithTheCountWritten) {
    Pty P;  // the master never reads: the line stalls once the buffers are full
    auto Port = ChannelPort(P.SlavePath);
    Port->Settings.WriteTotalMultiplier = 0;
    Port->Settings.WriteTotalConstant = 30;
    Port->Open();
    const TBytes Big(1 << 20, 'x');
    const int32_t Written = Port->WriteStr(Big);
    EXPECT_GT(Written, 0);
    EXPECT_LT(Written, static_cast<int32_t>(Big.size()));
}

TEST(SerialPosixTest, WaitReadableTellsOfWaitingBytesAndLeavesThemToTheRead) {
    Pty P;
    auto Port = ChannelPort(P.SlavePath);
    Port->Open();
    EXPECT_FALSE(Port->WaitReadable(0, RealClock()));
    EXPECT_FALSE(Port->WaitReadable(10, RealClock()));  // a quiet line: the whole time, false
    P.WriteMaster("\x06");
    EXPECT_TRUE(Port->WaitReadable(1000, RealClock()));
    EXPECT_TRUE(Port->WaitReadable(1000, RealClock()));  // nothing taken
    TBytes S;
    EXPECT_EQ(Port->ReadStr(S, 100), 1);
    EXPECT_EQ(S, "\x06");
    // A far end gone ends the wait; the read that follows says what happened.
    P.CloseMaster();
    EXPECT_TRUE(Port->WaitReadable(1000, RealClock()));
    try {
        Port->ReadStr(S, 100);
        FAIL() << "read a hung-up terminal";
    } catch (const EComPort& E) {
        EXPECT_EQ(std::string(E.what()), "устройство отключено (read: ошибка ввода-вывода)");
        EXPECT_EQ(E.Code, EIO);
    }
    Port->Close();
    EXPECT_THROW(Port->WaitReadable(0, RealClock()), EComPort);
}

TEST(SerialPosixTest, FarEndGoneMakesEveryOperationRaise) {
    Pty P;
    // A second descriptor of the terminal, held to the end: the system frees a pseudo-terminal's
    // number only once no descriptor of it is left, and may then give the number and its path to
    // another program's new pseudo-terminal, which the reopen below would open. Held, the number
    // stays this test's, and the path is gone with the master, as an unplugged adapter's node is.
    const int Held = ::open(P.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(Held, 0);
    auto Port = ChannelPort(P.SlavePath);
    Port->Open();
    P.CloseMaster();
    TBytes S;
    EXPECT_THROW(Port->ReadStr(S, 100), EComPort);
    EXPECT_THROW(Port->WriteStr("x"), EComPort);
    EXPECT_THROW(Port->ClearBuffer(true, true), EComPort);
    EXPECT_TRUE(Port->Connected());  // open until the caller closes it
    EXPECT_NO_THROW(Port->Close());
    EXPECT_THROW(Port->Open(), EComPort);  // and the next command's open reports it
    EXPECT_FALSE(Port->Connected());
    ::close(Held);
}

TEST(SerialPosixTest, ExchangeOverAPseudoTerminal) {
    Pty P;
    TCanal Canal;
    Canal.ComPort().SetFactory(SystemPortFactory());
    Canal.ComPort().Port = P.SlavePath;
    Canal.ComPort().Open();
    P.WriteMaster("\x06");  // stale: cleared before the request goes out
    TBytes Answer;
    Canal.SetTimeout(-1);
    EXPECT_EQ(Canal.Exchange("\x7F\x02\x03\x03\x43", Answer), 0);
    EXPECT_EQ(Answer, "");
    EXPECT_EQ(P.ReadMaster(5), "\x7F\x02\x03\x03\x43");
    P.CloseMaster();
    EXPECT_EQ(Canal.Exchange("\x7F\x02\x03\x03\x43", Answer), 5);
}

}  // namespace
