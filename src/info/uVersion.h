// Version information of a file, the image link time and the build information text.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QIODevice;

namespace kv {

// What a file's version resource says about it.
struct TFileVersionInfo {
    QString TypeName;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString SpecialBuild;
    QString PrivateBuild;
    QString FileTypeText;
    bool IsDebug = false;
    bool IsPreRelease = false;
    bool IsSpecialBuild = false;
    bool IsPrivateBuild = false;
    bool IsPatched = false;
    bool IsInfoInferred = false;
};

// The fixed part of a version resource.
struct TFixedVersion {
    uint32_t FileFlagsMask = 0;
    uint32_t FileFlags = 0;
    uint32_t FileType = 0;
    uint32_t FileSubtype = 0;
};

// A file's version information as the queries of VerQueryValue see it.
class TVersionData {
public:
    virtual ~TVersionData() = default;
    // First entry of \VarFileInfo\Translation: language in the low, code page in the high 16 bits.
    virtual std::optional<uint32_t> Translation() const = 0;
    // A string under a path such as \StringFileInfo\041904E3\ProductName (case-insensitive).
    virtual std::optional<QString> Value(const QString& Path) const = 0;
    virtual std::optional<TFixedVersion> Fixed() const = 0;
};

// The version information built into this program (the same strings as its Windows resource).
const TVersionData& OwnVersionData();

// Fills the strings, FileTypeText and the flags from version data (TypeName is left alone).
void FillVersionInfo(const TVersionData& Data, TFileVersionInfo& Info);
// "\StringFileInfo\%.4x%.4x\%s" with upper-case hexadecimal digits.
QString StringFileInfoPath(uint32_t Translation, const QString& Key);
// Text for the file type and subtype of a fixed version block.
QString FileTypeText(uint32_t FileType, uint32_t FileSubtype);

// Everything empty, then the type name of the file and, for an executable with version
// information, the rest. On Windows the system's version functions; elsewhere only the running
// program has version information (the table compiled into it).
void LoadFileVersionInfo(const QString& Path, TFileVersionInfo& Info);

// A date-time: days since 1899-12-30, fraction = time of day.
using TDateTime = double;

// The time zone of the build texts, and its offset in hours ("+0300" -> 3).
inline const char* const kTimeZoneText = "+0300";
int TimeZoneHours(const QString& Zone);

// The time stamp of a PE image's file header; nothing when the file is not a PE image.
std::optional<uint32_t> PeTimeStamp(QIODevice& Image);
// The link time of an executable image plus the time-zone offset: the PE header's time stamp for
// a PE image, otherwise the link time recorded by the build of this program. Throws
// std::runtime_error with the system's message when the file cannot be read.
TDateTime ImageLinkTime(const QString& Path);
// Recorded by the program at start-up (seconds since 1970, UTC); 0 = not recorded, in which case
// the file's modification time stands in.
void SetRecordedLinkTime(uint32_t UnixSeconds);

TDateTime UnixToDateTime(uint32_t UnixSeconds);
// "YYYY-MM-DD hh:mm +0300".
QString FormatBuildTime(TDateTime Time);
// "Build: %s\r\nCommit: %s\r\nRevision: %d\r\nHash: %s" (the first 12 characters of Hash).
QString BuildInfoText(TDateTime LinkTime, const QString& CommitDate, int Revision,
                      const QString& Hash);

}  // namespace kv
