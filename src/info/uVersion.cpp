#include "info/uVersion.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeDatabase>
#include <cmath>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <vector>
#endif

namespace kv {

namespace {

// The twelve version strings, in the order they are looked up, with the fields they fill.
struct TVersionKey {
    const char* Key;
    QString TFileVersionInfo::*Field;
};
// Some spellings here, such as LegalCopyRight, differ in case from kOwnStrings; the lookup still
// succeeds because TOwnVersionData::Value ignores case.
const TVersionKey kVersionKeys[] = {
    {"CompanyName", &TFileVersionInfo::CompanyName},
    {"FileDescription", &TFileVersionInfo::FileDescription},
    {"FileVersion", &TFileVersionInfo::FileVersion},
    {"InternalName", &TFileVersionInfo::InternalName},
    {"LegalCopyRight", &TFileVersionInfo::LegalCopyright},
    {"LegalTradeMarks", &TFileVersionInfo::LegalTrademarks},
    {"OriginalFileName", &TFileVersionInfo::OriginalFilename},
    {"ProductName", &TFileVersionInfo::ProductName},
    {"ProductVersion", &TFileVersionInfo::ProductVersion},
    {"Comments", &TFileVersionInfo::Comments},
    {"SpecialBuild", &TFileVersionInfo::SpecialBuild},
    {"PrivateBuild", &TFileVersionInfo::PrivateBuild},
};

// The program's own string table: language 0x0419, code page 1251, as in resources/Kvset540.rc.in.
// Both version strings are KV_VERSION_TEXT, project(VERSION) as in the resource script the build
// writes (cmake/Version.cmake).
constexpr uint32_t kOwnTranslation = 0x0419u | (0x04E3u << 16);
struct TOwnString {
    const char* Key;
    const char* Value;
};
const TOwnString kOwnStrings[] = {
    {"CompanyName", "Kvset540 project"},
    {"FileDescription", "Настройка \"Кварел 540-2\""},
    {"FileVersion", KV_VERSION_TEXT},
    {"InternalName", "Kvset540"},
    {"LegalCopyright", "© 2026 Kvset540 project"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "kvset540.exe"},
    {"ProductName", "Настройка \"Кварел 540-2\""},
    {"ProductVersion", KV_VERSION_TEXT},
    {"Comments", ""},
};

class TOwnVersionData : public TVersionData {
public:
    std::optional<uint32_t> Translation() const override { return kOwnTranslation; }
    std::optional<QString> Value(const QString& Path) const override {
        for (const TOwnString& S : kOwnStrings) {
            if (Path.compare(StringFileInfoPath(kOwnTranslation, QString::fromLatin1(S.Key)),
                             Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(S.Value);
        }
        return std::nullopt;
    }
    std::optional<TFixedVersion> Fixed() const override {
        // No flags (all six in the mask), an application.
        return TFixedVersion{0x3F, 0, 1, 0};
    }
};

uint32_t gRecordedLinkTime = 0;

// Reads through unsigned char so that bytes from 0x80 up are not sign-extended, and byte by byte
// so that P needs no alignment. P must have four readable bytes: 19 04 E3 04 gives 0x04E30419.
uint32_t Le32(const char* P) {
    const auto* U = reinterpret_cast<const unsigned char*>(P);
    return uint32_t(U[0]) | uint32_t(U[1]) << 8 | uint32_t(U[2]) << 16 | uint32_t(U[3]) << 24;
}

#ifdef _WIN32
// Version information read by GetFileVersionInfoW, queried with VerQueryValueW.
class TWinVersionData : public TVersionData {
public:
    // The object keeps the block because VerQueryValueW hands back pointers into it, not copies.
    explicit TWinVersionData(std::vector<char> Block) : Buffer(std::move(Block)) {}
    std::optional<uint32_t> Translation() const override {
        void* P = nullptr;
        UINT Len = 0;
        if (!Query(L"\\VarFileInfo\\Translation", P, Len) || Len < 4) return std::nullopt;
        return Le32(static_cast<const char*>(P));
    }
    std::optional<QString> Value(const QString& Path) const override {
        void* P = nullptr;
        UINT Len = 0;
        if (!Query(Path.toStdWString().c_str(), P, Len)) return std::nullopt;
        // An entry that exists but is empty yields an empty string, distinct from the nullopt of a
        // missing entry.
        if (Len == 0) return QString();
        return QString::fromWCharArray(static_cast<const wchar_t*>(P));
    }
    std::optional<TFixedVersion> Fixed() const override {
        void* P = nullptr;
        UINT Len = 0;
        if (!Query(L"\\", P, Len) || Len < sizeof(VS_FIXEDFILEINFO)) return std::nullopt;
        const auto* F = static_cast<const VS_FIXEDFILEINFO*>(P);
        return TFixedVersion{F->dwFileFlagsMask, F->dwFileFlags, F->dwFileType, F->dwFileSubtype};
    }

private:
    bool Query(const wchar_t* Path, void*& P, UINT& Len) const {
        return VerQueryValueW(Buffer.data(), Path, &P, &Len) != 0 && P != nullptr;
    }
    std::vector<char> Buffer;
};
#else
bool IsRunningProgram(const QFileInfo& File) {
    if (!QCoreApplication::instance()) return false;
    // Canonical paths resolve symbolic links, so the program is recognised through a link too. A
    // path that does not exist becomes empty, hence the check that keeps two empty results from
    // matching.
    const QString Own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !Own.isEmpty() && File.canonicalFilePath() == Own;
}
#endif

}  // namespace

const TVersionData& OwnVersionData() {
    static const TOwnVersionData Data;
    return Data;
}

QString StringFileInfoPath(uint32_t Translation, const QString& Key) {
    // The language in the low half is printed first: 0x04E30419 gives "\StringFileInfo\041904E3\"
    // before the key.
    return QString::asprintf("\\StringFileInfo\\%04X%04X\\", Translation & 0xFFFFu,
                             Translation >> 16) +
           Key;
}

// Info is not cleared here, so a string that is missing keeps its previous value. Without a
// translation the strings are skipped, but the fixed part is still read.
void FillVersionInfo(const TVersionData& Data, TFileVersionInfo& Info) {
    const std::optional<uint32_t> Translation = Data.Translation();
    if (Translation) {
        for (const TVersionKey& K : kVersionKeys) {
            if (std::optional<QString> V =
                    Data.Value(StringFileInfoPath(*Translation, QString::fromLatin1(K.Key))))
                Info.*K.Field = *V;
        }
    }
    const std::optional<TFixedVersion> Fixed = Data.Fixed();
    if (!Fixed) return;
    // A flag counts only if the mask declares it valid; bits outside the mask are dropped.
    const uint32_t Flags = Fixed->FileFlags & Fixed->FileFlagsMask;
    Info.IsDebug = Flags & 0x01;
    Info.IsPreRelease = Flags & 0x02;
    Info.IsSpecialBuild = Flags & 0x20;
    Info.IsPrivateBuild = Flags & 0x08;
    Info.IsPatched = Flags & 0x04;
    Info.IsInfoInferred = Flags & 0x10;
    Info.FileTypeText = FileTypeText(Fixed->FileType, Fixed->FileSubtype);
}

QString FileTypeText(uint32_t FileType, uint32_t FileSubtype) {
    static const char* const Drivers[] = {
        "Unknown Driver",    "Printer Driver", "Keyboard Driver",      "Language Driver",
        "Display Driver",    "Mouse Driver",   "Network Driver",       "System Driver",
        "InstallableDriver", "Sound Driver",   "Communications Driver"};
    static const char* const Fonts[] = {"Unknown Font", "Raster Font", "Vector Font",
                                        "Truetype Font"};
    switch (FileType) {
        case 0:
            return "Unknown";
        case 1:
            return "Application";
        case 2:
            return "DLL";
        case 3:
            // The subtype comes from the file, so it is checked before indexing: 2 gives "Keyboard
            // Driver", 11 is past the end and gives an empty text.
            return FileSubtype < std::size(Drivers) ? Drivers[FileSubtype] : "";
        case 4:
            return FileSubtype < std::size(Fonts) ? Fonts[FileSubtype] : "";
        case 5:
            return QString::asprintf("Virtual Defice Identifier = %08X", FileSubtype);
        case 7:
            return "Static-link Library";
        default:
            return "";
    }
}

void LoadFileVersionInfo(const QString& Path, TFileVersionInfo& Info) {
    // Resetting first means that each early return below leaves blanks, not data from a previously
    // loaded file.
    Info = TFileVersionInfo{};
#ifdef _WIN32
    const std::wstring Native =
        QFileInfo(Path).absoluteFilePath().replace('/', '\\').toStdWString();
    SHFILEINFOW Shell{};
    if (SHGetFileInfoW(Native.c_str(), 0, &Shell, sizeof(Shell), SHGFI_TYPENAME) != 0)
        Info.TypeName = QString::fromWCharArray(Shell.szTypeName).left(80);
    // This query answers through its return value alone, so no structure is passed. Zero means the
    // file is not an executable, and only TypeName stays filled.
    if (SHGetFileInfoW(Native.c_str(), 0, nullptr, 0, SHGFI_EXETYPE) == 0) return;
    DWORD Handle = 0;
    const DWORD Size = GetFileVersionInfoSizeW(Native.c_str(), &Handle);
    if (Size == 0) return;
    std::vector<char> Block(Size, 0);
    if (!GetFileVersionInfoW(Native.c_str(), 0, Size, Block.data())) return;
    // The temporary owns the block until the call ends, and the strings are copied into Info by
    // then.
    FillVersionInfo(TWinVersionData(std::move(Block)), Info);
#else
    const QFileInfo File(Path);
    if (!File.exists()) return;
    Info.TypeName = QMimeDatabase().mimeTypeForFile(File).comment().left(80);
    // Only the running program carries version information here: the table compiled into it.
    if (!IsRunningProgram(File)) return;
    FillVersionInfo(OwnVersionData(), Info);
#endif
}

int TimeZoneHours(const QString& Zone) {
    // toInt accepts the sign, so "+0300" becomes 300 and then 3; text that is not a number gives
    // 0.
    return Zone.toInt() / 100;
}

std::optional<uint32_t> PeTimeStamp(QIODevice& Image) {
    // DOS header: "MZ", and at 0x3C the offset of the "PE\0\0" signature; the COFF file header
    // follows it, with the time stamp 4 bytes in.
    const qint64 Size = Image.size();
    if (Size < 0x40 || !Image.seek(0)) return std::nullopt;
    const QByteArray Dos = Image.read(0x40);
    if (Dos.size() != 0x40 || Dos[0] != 'M' || Dos[1] != 'Z') return std::nullopt;
    // Widened to 64 bits, so adding 24 (a 4-byte signature and a 20-byte header) cannot wrap, even
    // for a huge offset in a damaged file.
    const qint64 PeOffset = Le32(Dos.constData() + 0x3C);
    if (PeOffset + 24 > Size || !Image.seek(PeOffset)) return std::nullopt;
    const QByteArray Pe = Image.read(24);
    // The explicit length is needed because the signature contains zero bytes, at which a plain C
    // string would end.
    if (Pe.size() != 24 || !Pe.startsWith(QByteArray("PE\0\0", 4))) return std::nullopt;
    return Le32(Pe.constData() + 8);
}

void SetRecordedLinkTime(uint32_t UnixSeconds) {
    gRecordedLinkTime = UnixSeconds;
}

TDateTime UnixToDateTime(uint32_t UnixSeconds) {
    // 25569 is the number of days from 1899-12-30 to 1970-01-01. The floating divisor keeps the
    // time of day: 43200 seconds gives 25569.5.
    return UnixSeconds / 86400.0 + 25569;
}

TDateTime ImageLinkTime(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) throw std::runtime_error(File.errorString().toStdString());
    uint32_t Stamp = 0;
    // The stamp inside the image wins over the recorded time; the modification time is the last
    // resort.
    if (std::optional<uint32_t> Pe = PeTimeStamp(File)) {
        Stamp = *Pe;
    } else if (gRecordedLinkTime != 0) {
        Stamp = gRecordedLinkTime;
    } else {
        Stamp = uint32_t(QFileInfo(File).lastModified().toSecsSinceEpoch());
    }
    // The zone shift is already in the result (3 / 24 = 0.125 day), so FormatBuildTime only
    // appends the zone text and must not shift again.
    return UnixToDateTime(Stamp) + TimeZoneHours(QString::fromLatin1(kTimeZoneText)) / 24.0;
}

QString FormatBuildTime(TDateTime Time) {
    constexpr long long MsPerDay = 86400000;
    // Rounding to whole milliseconds before splitting keeps a tiny floating-point error from
    // showing the previous minute.
    const long long Ms = std::llround(Time * MsPerDay);
    long long Days = Ms / MsPerDay;
    long long MsOfDay = Ms % MsPerDay;
    // Division truncates toward zero, so times before the epoch need a borrow: -0.25 gives day 0
    // and -21600000 ms, corrected to day -1 and 18:00, that is 1899-12-29 18:00.
    if (MsOfDay < 0) {
        MsOfDay += MsPerDay;
        --Days;
    }
    const QDate Date = QDate(1899, 12, 30).addDays(Days);
    const int Minutes = int(MsOfDay / 60000);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d ", Date.year(), Date.month(), Date.day(),
                             Minutes / 60, Minutes % 60) +
           QString::fromLatin1(kTimeZoneText);
}

QString BuildInfoText(TDateTime LinkTime, const QString& CommitDate, int Revision,
                      const QString& Hash) {
    // Passing all the strings to one arg call replaces the markers in a single pass, so a percent
    // sequence inside a value is not expanded.
    return QStringLiteral("Build: %1\r\nCommit: %2\r\nRevision: %3\r\nHash: %4")
        .arg(FormatBuildTime(LinkTime), CommitDate, QString::number(Revision), Hash.left(12));
}

}  // namespace kv
