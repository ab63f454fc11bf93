// Serial ports on POSIX systems: termios in raw mode, an exclusive open, bounded writes and reads
// that never wait.

#include "platform/uSystemPortPosix.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/uErrorText.h"
#include "platform/uPortListPosix.h"
#include "platform/uSystemPort.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace kv {

namespace {

// How RTS follows the writes.
enum class TRtsMode { rmFixed, rmDriver, rmManual };

// The speeds a termios can name.
struct TBaud {
    int32_t Baud;
    speed_t Speed;
};
constexpr TBaud kBauds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

speed_t BaudConstant(int32_t Baud) {
    for (const TBaud& B : kBauds)
        if (B.Baud == Baud) return B.Speed;
    return B0;
}

int32_t BaudValue(speed_t Speed) {
    for (const TBaud& B : kBauds)
        if (B.Speed == Speed) return B.Baud;
    return 0;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The errors of a device that has gone away (adapter unplugged, far end of a pseudo-terminal
// closed) say so first.
[[noreturn]] void Fail(const char* What, int Code, const std::string& Group = {}) {
    throw EComPort(PortFailureText(std::string(What) + ": " + ErrnoTextRu(Code), Code), Code,
                   Group);
}

// The group to name for Path refused for want of rights (RightsGroup; empty when unknown). A name
// the system does not know stands as its number.
std::string OwnerGroup(const std::string& Path) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return {};
    std::vector<char> Buffer(16384);
    group GroupEntry{};
    group* Group = nullptr;
    std::string GroupName = std::to_string(St.st_gid);
    if (::getgrgid_r(St.st_gid, &GroupEntry, Buffer.data(), Buffer.size(), &Group) == 0 &&
        Group != nullptr)
        GroupName = Group->gr_name;
    passwd UserEntry{};
    passwd* User = nullptr;
    std::string OwnerName = std::to_string(St.st_uid);
    if (::getpwuid_r(St.st_uid, &UserEntry, Buffer.data(), Buffer.size(), &User) == 0 &&
        User != nullptr)
        OwnerName = User->pw_name;
    return RightsGroup(St.st_mode, GroupName, OwnerName);
}

}  // namespace

std::string RightsGroup(unsigned Mode, const std::string& GroupName, const std::string& OwnerName) {
    const unsigned ReadWrite = S_IRGRP | S_IWGRP;
    return (Mode & ReadWrite) == ReadWrite ? GroupName : OwnerOnlyGroup(OwnerName);
}

bool PosixLineSettings(const TPortSettings& S, termios& T) {
    const speed_t Speed = BaudConstant(S.BaudRate);
    if (Speed == B0) return false;
    ::cfmakeraw(&T);
    T.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | IGNBRK | ISTRIP);
    // A byte with a parity or framing error (or a break) comes marked, as 0xFF 0x00 and the byte,
    // and a byte 0xFF doubled: the port tells a garbled reply from a clean one (TMarkDecoder).
    T.c_iflag |= INPCK | PARMRK;
    T.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    T.c_cflag &= ~CMSPAR;
#endif
    T.c_cflag |= CREAD | CLOCAL | HUPCL;
    switch (S.DataBits) {
        case TDataBits::dbFive:
            T.c_cflag |= CS5;
            break;
        case TDataBits::dbSix:
            T.c_cflag |= CS6;
            break;
        case TDataBits::dbSeven:
            T.c_cflag |= CS7;
            break;
        case TDataBits::dbEight:
            T.c_cflag |= CS8;
            break;
    }
    switch (S.Parity) {
        case TParityBits::prNone:
            break;
        case TParityBits::prOdd:
            T.c_cflag |= PARENB | PARODD;
            break;
        case TParityBits::prEven:
            T.c_cflag |= PARENB;
            break;
#ifdef CMSPAR
        case TParityBits::prMark:
            T.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case TParityBits::prSpace:
            T.c_cflag |= PARENB | CMSPAR;
            break;
#else
        default:
            return false;
#endif
    }
    // 1.5 stop bits exist only with 5 data bits, where CSTOPB gives them.
    if (S.StopBits != TStopBits::sbOneStopBit) T.c_cflag |= CSTOPB;
    if (S.OutCTSFlow || S.ControlRTS == TRTSFlowControl::rtsHandshake) T.c_cflag |= CRTSCTS;
    if (S.XonXoffOut) T.c_iflag |= IXON;
    if (S.XonXoffIn) T.c_iflag |= IXOFF;
    if (S.XonXoffOut || S.XonXoffIn) {
        T.c_cc[VSTART] = static_cast<cc_t>(S.XonChar);
        T.c_cc[VSTOP] = static_cast<cc_t>(S.XoffChar);
    }
    // Reads return at once with whatever has arrived.
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    ::cfsetispeed(&T, Speed);
    ::cfsetospeed(&T, Speed);
    return true;
}

TLineForm PosixLineForm(const termios& T) {
    TLineForm F;
    const speed_t Out = ::cfgetospeed(&T);
    const speed_t In = ::cfgetispeed(&T);
    F.BaudRate = BaudValue(In != Out && In != B0 ? In : Out);
    switch (T.c_cflag & CSIZE) {
        case CS5:
            F.DataBits = TDataBits::dbFive;
            break;
        case CS6:
            F.DataBits = TDataBits::dbSix;
            break;
        case CS7:
            F.DataBits = TDataBits::dbSeven;
            break;
        default:
            F.DataBits = TDataBits::dbEight;
            break;
    }
    if ((T.c_cflag & PARENB) == 0) {
        F.Parity = TParityBits::prNone;
    } else {
        const bool Odd = (T.c_cflag & PARODD) != 0;
#ifdef CMSPAR
        if ((T.c_cflag & CMSPAR) != 0)
            F.Parity = Odd ? TParityBits::prMark : TParityBits::prSpace;
        else
#endif
            F.Parity = Odd ? TParityBits::prOdd : TParityBits::prEven;
    }
    // CSTOPB gives 1.5 stop bits at 5 data bits, 2 at any other size.
    if ((T.c_cflag & CSTOPB) == 0)
        F.StopBits = TStopBits::sbOneStopBit;
    else
        F.StopBits =
            F.DataBits == TDataBits::dbFive ? TStopBits::sbOne5StopBits : TStopBits::sbTwoStopBits;
    return F;
}

size_t TMarkDecoder::Feed(std::string_view Raw, TBytes& Out) {
    constexpr char kMark = '\xFF';
    size_t Marked = 0;
    for (const char C : Raw) {
        if (Held == 0) {
            if (C == kMark)
                Held = 1;
            else
                Out += C;
        } else if (Held == 1) {
            Held = 0;
            if (C == '\0') {
                Held = 2;
            } else if (C == kMark) {
                Out += kMark;
            } else {
                Out += kMark;
                Out += C;
                ++Marked;
            }
        } else {
            Held = 0;
            Out += C;
            ++Marked;
        }
    }
    return Marked;
}

namespace {

// One opened tty device.
class TPosixPort : public TSerialPort {
public:
    ~TPosixPort() override { Close(); }

    void Open(const std::string& Name, const TPortSettings& Settings) override {
        Close();
        const std::string Path = PortDevicePath(Name);
        const int Fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0) {
            const int Error = errno;
            Fail("open", Error, Error == EACCES || Error == EPERM ? OwnerGroup(Path) : "");
        }
        this->Fd = Fd;
        try {
            Configure(Settings);
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() override {
        if (Fd < 0) return;
        if (RtsMode == TRtsMode::rmManual) SetModemLine(TIOCM_RTS, false);
#ifdef TIOCSRS485
        if (RestoreRs485) ::ioctl(Fd, TIOCSRS485, &SavedRs485);
#endif
        // Only a port that holds the lock gives up the exclusive use: an open refused as busy
        // must not lift the exclusive flag of the program that has the port.
        if (Locked) {
            ::ioctl(Fd, TIOCNXCL);
            ::flock(Fd, LOCK_UN);
        }
        ::close(Fd);
        Fd = -1;
        Locked = false;
        Marking = false;
        Counting = false;
        HaveCount = false;
        RtsMode = TRtsMode::rmFixed;
        RestoreRs485 = false;
    }

    bool Connected() const override {
        return Fd >= 0;
    }

    void ClearBuffer(bool Input, bool Output) override {
        RequireOpen();
        if (!Input && !Output) return;
        const int Queue = Input && Output ? TCIOFLUSH : (Input ? TCIFLUSH : TCOFLUSH);
        if (::tcflush(Fd, Queue) != 0) Fail("tcflush", errno);
        CheckHangup();
        if (Input) ForgetLineErrors();
    }

    int32_t WriteStr(const TBytes& Str) override {
        RequireOpen();
        CheckHangup();
        if (Str.empty()) return 0;
        // Both totals 0 means no time limit, as on Windows.
        const bool Limited = WriteMultiplier > 0 || WriteConstant > 0;
        const int64_t Deadline =
            NowMs() + int64_t(WriteMultiplier) * int64_t(Str.size()) + int64_t(WriteConstant);

        if (RtsMode == TRtsMode::rmManual) SetModemLine(TIOCM_RTS, true);
        size_t Done = 0;
        int Error = WriteWithin(Str, Limited ? Deadline : kNoDeadline, Done);
        // The reply time-out starts when the last byte has left, as with the Windows driver.
        if (Error == 0 && Done == Str.size() && ::tcdrain(Fd) != 0 && errno != EINTR) Error = errno;
        if (RtsMode == TRtsMode::rmManual) SetModemLine(TIOCM_RTS, false);
        if (Error != 0) Fail("write", Error);
        return static_cast<int32_t>(Done);
    }

    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        RequireOpen();
        Str.clear();
        if (Count <= 0) return 0;
        // The marks take room of their own: never more bytes than Count come out of Count read.
        Raw.resize(static_cast<size_t>(Count));
        ssize_t N;
        do {
            N = ::read(Fd, Raw.data(), Raw.size());
        } while (N < 0 && errno == EINTR);
        if (N < 0) {
            const int Error = errno;
            if (Error == EAGAIN || Error == EWOULDBLOCK) {
                CheckHangup();
                return 0;
            }
            Fail("read", Error);
        }
        const std::string_view Got(Raw.data(), static_cast<size_t>(N));
        if (!Marking)
            Str.assign(Got);
        else if (Decoder.Feed(Got, Str) > 0)
            Errors |= leMarked;
        // A tty that was hung up (adapter unplugged, far end of a pseudo-terminal closed) reads
        // as empty for ever: tell that apart from a quiet line.
        if (N == 0) CheckHangup();
        return static_cast<int32_t>(Str.size());
    }

    TLineErrors TakeLineErrors() override {
        RequireOpen();
        TLineErrors Taken = Errors;
        if (Overruns()) Taken |= leOverrun;
        Errors = 0;
        return Taken;
    }

    bool WaitReadable(uint32_t Ms, TClock& /*Caller*/) override {
        RequireOpen();
        const int64_t Deadline = NowMs() + Ms;
        for (;;) {
            const int64_t Left = Deadline - NowMs();
            pollfd P{Fd, POLLIN, 0};
            const int R = ::poll(&P, 1, Left > 0 ? static_cast<int>(Left) : 0);
            if (R > 0) return true;  // a hang-up too: the next read reports it
            if (R == 0) return false;
            if (errno != EINTR) Fail("poll", errno);
        }
    }

private:
    static constexpr int64_t kNoDeadline = -1;

    // Writes Str from Done on until all of it is written, Deadline (NowMs's clock; kNoDeadline
    // for none) has passed, or the port fails: the failure's errno, else 0.
    int WriteWithin(const TBytes& Str, int64_t Deadline, size_t& Done) const {
        while (Done < Str.size()) {
            const ssize_t N = ::write(Fd, Str.data() + Done, Str.size() - Done);
            if (N > 0) {
                Done += static_cast<size_t>(N);
                continue;
            }
            if (N < 0 && errno == EINTR) continue;
            if (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
            int Error = 0;
            if (!AwaitWritable(Deadline, Error)) return Error;
        }
        return 0;
    }

    // Waits until the port takes bytes again: false when Deadline has passed (Error stays 0) or
    // the port failed (Error set).
    bool AwaitWritable(int64_t Deadline, int& Error) const {
        const int64_t Left = Deadline == kNoDeadline ? -1 : Deadline - NowMs();
        if (Deadline != kNoDeadline && Left <= 0) return false;
        pollfd P{Fd, POLLOUT, 0};
        const int R = ::poll(&P, 1, static_cast<int>(Left));
        if (R < 0 && errno != EINTR) {
            Error = errno;
            return false;
        }
        if (R > 0 && (P.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            Error = EIO;
            return false;
        }
        return true;
    }

    void RequireOpen() const {
        if (Fd < 0) throw EComPort("COM порт не открыт");
    }

    void CheckHangup() const {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 0) > 0 && (P.revents & (POLLHUP | POLLERR | POLLNVAL))) Fail("read", EIO);
    }

    bool IsPseudoTerminal() const {
#ifdef __linux__
        struct stat St {};
        if (::fstat(Fd, &St) != 0) return false;
        const unsigned Major = major(St.st_rdev);
        return Major >= 136 && Major <= 143;  // Unix98 pseudo-terminal slaves
#else
        return false;
#endif
    }

    // Modem lines: a device without them (a pseudo-terminal) is not an error.
    void SetModemLine(int Line, bool On) const {
        ::ioctl(Fd, On ? TIOCMBIS : TIOCMBIC, &Line);
    }

    void Configure(const TPortSettings& S) {
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0)
            Fail("flock", errno == EWOULDBLOCK ? EBUSY : errno);
        Locked = true;
        ::ioctl(Fd, TIOCEXCL);

        termios T{};
        if (::tcgetattr(Fd, &T) != 0) Fail("tcgetattr", errno);
        if (!PosixLineSettings(S, T)) Fail("line settings", EINVAL);
        const int SetError = ::tcsetattr(Fd, TCSANOW, &T) != 0 ? errno : 0;
        // A driver may take part of a request and still succeed: what it took is read back. A
        // pseudo-terminal always carries 8 bits without parity (some kernels refuse the request
        // for that alone); all else must take.
        termios Now{};
        if (::tcgetattr(Fd, &Now) != 0) Fail("tcgetattr", errno);
        const bool Pty = IsPseudoTerminal();
        if (SetError != 0) {
            const bool Kept = SetError == EINVAL && Pty && Now.c_lflag == T.c_lflag &&
                              Now.c_iflag == T.c_iflag && Now.c_cc[VMIN] == 0 &&
                              Now.c_cc[VTIME] == 0;
            if (!Kept) Fail("tcsetattr", SetError);
        }
        const std::string NotTaken = LineFormNotTaken(LineFormOf(S), PosixLineForm(Now), Pty);
        if (!NotTaken.empty())
            throw EComPort(PortFailureText("tcsetattr: " + NotTaken, EINVAL), EINVAL, {}, NotTaken);
        // Marks are taken out only where the driver puts them.
        Marking = (Now.c_iflag & PARMRK) != 0;
        ::tcflush(Fd, TCIOFLUSH);
        Counting = true;  // until the driver shows it has no counters
        ForgetLineErrors();

        WriteMultiplier = S.WriteTotalMultiplier < 0 ? 0 : S.WriteTotalMultiplier;
        WriteConstant = S.WriteTotalConstant < 0 ? 0 : S.WriteTotalConstant;

        SetModemLine(TIOCM_DTR, S.ControlDTR != TDTRFlowControl::dtrDisable);
        switch (S.ControlRTS) {
            case TRTSFlowControl::rtsDisable:
                SetModemLine(TIOCM_RTS, false);
                break;
            case TRTSFlowControl::rtsEnable:
                SetModemLine(TIOCM_RTS, true);
                break;
            case TRTSFlowControl::rtsHandshake:
                break;
            case TRTSFlowControl::rtsToggle:
                RtsMode = EnableDriverToggle() ? TRtsMode::rmDriver : TRtsMode::rmManual;
                if (RtsMode == TRtsMode::rmManual) SetModemLine(TIOCM_RTS, false);
                break;
        }
    }

    // RTS raised by the driver while it sends, where the driver can do that.
    bool EnableDriverToggle() {
#if defined(TIOCGRS485) && defined(TIOCSRS485)
        serial_rs485 Conf{};
        if (::ioctl(Fd, TIOCGRS485, &Conf) != 0) return false;
        SavedRs485 = Conf;
        Conf.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        Conf.flags &= ~static_cast<decltype(Conf.flags)>(SER_RS485_RTS_AFTER_SEND);
        Conf.delay_rts_before_send = 0;
        Conf.delay_rts_after_send = 0;
        if (::ioctl(Fd, TIOCSRS485, &Conf) != 0) return false;
        RestoreRs485 = true;
        serial_rs485 Check{};
        return ::ioctl(Fd, TIOCGRS485, &Check) == 0 && (Check.flags & SER_RS485_ENABLED);
#else
        return false;
#endif
    }

    // What the input met so far is no error of what comes next: a mark half read, the errors
    // met, the overrun count (the first look finds out whether the driver counts them).
    void ForgetLineErrors() {
        Decoder.Reset();
        Errors = 0;
        Overruns();
    }

    // True when the driver counted overruns since the last look (TIOCGICOUNT, where the driver
    // has it: the line discipline puts no mark in the input for bytes an overrun lost).
    bool Overruns() {
#ifdef TIOCGICOUNT
        if (!Counting) return false;
        serial_icounter_struct Count{};
        if (::ioctl(Fd, TIOCGICOUNT, &Count) != 0) {
            Counting = false;  // a pseudo-terminal, a driver without counters
            return false;
        }
        const auto Lost = static_cast<uint64_t>(static_cast<unsigned>(Count.overrun)) +
                          static_cast<unsigned>(Count.buf_overrun);
        const bool More = HaveCount && Lost != LostBytes;
        LostBytes = Lost;
        HaveCount = true;
        return More;
#else
        return false;
#endif
    }

    int Fd = -1;
    bool Locked = false;    // this port holds the lock and set the exclusive flag
    std::vector<char> Raw;  // the bytes of a read as they came, marks and all
    bool Marking = false;   // the driver marks bytes received with an error
    TMarkDecoder Decoder;
    TLineErrors Errors = 0;  // met in the reads since the last TakeLineErrors
    bool Counting = false;   // the driver counts overruns
    uint64_t LostBytes = 0;  // its count at the last look
    bool HaveCount = false;  // LostBytes holds a count
    int32_t WriteMultiplier = 0;
    int32_t WriteConstant = 0;
    TRtsMode RtsMode = TRtsMode::rmFixed;
    bool RestoreRs485 = false;
#ifdef TIOCSRS485
    serial_rs485 SavedRs485{};
#endif
};

}  // namespace

std::unique_ptr<TSerialPort> CreateSystemPort() {
    return std::make_unique<TPosixPort>();
}

}  // namespace kv
