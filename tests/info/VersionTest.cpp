// Version information, image link time, build information text and the generated commit data.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>
#include <vector>

#include "info/uCvsInfo.h"
#include "info/uVersion.h"

using namespace kv;  // the program's names

namespace {

// A minimal PE image: DOS header pointing at the "PE\0\0" signature and its COFF file header.
QByteArray PeImage(uint32_t Stamp, uint32_t PeOffset = 0x80) {
    // Four signature bytes and a 20-byte file header follow PeOffset, and the image ends exactly
    // there. The truncated case relies on this: dropping one byte already cuts into the header.
    QByteArray Image(int(PeOffset) + 24, '\0');
    Image[0] = 'M';
    Image[1] = 'Z';
    // The offset of the PE signature is stored at 0x3C, low byte first, so 0x80 becomes 80 00 00
    // 00.
    for (int I = 0; I < 4; ++I) Image[0x3C + I] = char(PeOffset >> (8 * I));
    // The length 4 must be given. Without it the literal would end at its first zero byte, and
    // replacing four bytes by two would shrink the image and shift all that follows.
    Image.replace(int(PeOffset), 4, QByteArray("PE\0\0", 4));
    Image[PeOffset + 4] = char(0x4C);  // i386
    Image[PeOffset + 5] = char(0x01);
    // The link stamp lies 8 bytes past the signature: four for the signature itself, two for the
    // machine and two for the section count.
    for (int I = 0; I < 4; ++I) Image[PeOffset + 8 + I] = char(Stamp >> (8 * I));
    return Image;
}

// Qt::UTC keeps the time zone of the test machine out of the result. The unsigned 32-bit value
// matches the width of the PE stamp field.
uint32_t UtcStamp(int Y, int Mo, int D, int H, int Mi, int S) {
    return uint32_t(QDateTime(QDate(Y, Mo, D), QTime(H, Mi, S), Qt::UTC).toSecsSinceEpoch());
}

// F is closed, and its data flushed, when the function returns, so callers can open the path at
// once. Dir must outlive the use of the path because it deletes the folder when destroyed. A
// failed open is reported with EXPECT, as ASSERT cannot be used in a function that returns a
// value.
QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes) {
    QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
}

// Follows one stamp through the whole chain: 11:38:10 UTC gains three hours, the ten seconds are
// dropped in the text, and the 40-digit hash is cut to its first 12 digits.
TEST(ImageLinkTime, PeStampOf11_38_10UtcShowsAs14_38Plus0300) {
    QTemporaryDir Dir;
    const QString Exe = WriteFile(Dir, "prog.exe", PeImage(UtcStamp(2026, 3, 14, 11, 38, 10)));
    const TDateTime Time = ImageLinkTime(Exe);
    EXPECT_EQ(FormatBuildTime(Time), "2026-03-14 14:38 +0300");
    EXPECT_EQ(BuildInfoText(Time, "2026-03-01 10:00 +0300", 42,
                            "0123456789abcdef0123456789abcdef01234567"),
              "Build: 2026-03-14 14:38 +0300\r\nCommit: 2026-03-01 10:00 +0300\r\nRevision: "
              "42\r\nHash: 0123456789ab");
}

TEST(ImageLinkTime, DateTimeIsDaysSince1899PlusThreeHours) {
    // Day 0 is 1899-12-30, which puts 1970-01-01 at 25569. One and a half days of seconds, 86400 +
    // 43200, then give 25570.5.
    EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
    EXPECT_DOUBLE_EQ(UnixToDateTime(86400 + 43200), 25570.5);
    EXPECT_EQ(TimeZoneHours(kTimeZoneText), 3);

    struct {
        uint32_t Stamp;
        const char* Shown;
    } const Cases[] = {
        {UtcStamp(2026, 12, 31, 22, 30, 0), "2027-01-01 01:30 +0300"},  // next day, next year
        {UtcStamp(2024, 2, 28, 21, 0, 0), "2024-02-29 00:00 +0300"},    // leap day
        {UtcStamp(2026, 6, 1, 20, 59, 59), "2026-06-01 23:59 +0300"},   // minutes are not rounded
        {0, "1970-01-01 03:00 +0300"},
        {0xFFFFFFFFu, "2106-02-07 09:28 +0300"},
    };
    // UnixToDateTime stays in UTC, so the shift is added here as a fraction of a day. The divisor
    // must be 24.0, since the integer division 3 / 24 would give 0. The largest stamp ends in
    // 2106, which shows that it is taken as unsigned.
    for (const auto& C : Cases)
        EXPECT_EQ(FormatBuildTime(UnixToDateTime(C.Stamp) + 3 / 24.0), C.Shown) << C.Stamp;
}

TEST(ImageLinkTime, PeHeaderParsingIsBoundsChecked) {
    const QByteArray Good = PeImage(0x12345678);
    QByteArray FarOffset = Good;
    // Only the lowest and highest offset bytes change; the two between them stay zero. With its
    // top bit set, the offset would be negative if read as a signed 32-bit number.
    FarOffset[0x3C] = char(0xF0);
    FarOffset[0x3F] = char(0xFF);  // e_lfanew 0xFF0000F0, far beyond the end
    QByteArray WrongSignature = Good;
    // 0x81 holds the E of the signature, which starts at the default offset 0x80.
    WrongSignature[0x81] = 'X';
    // The stamp at 0x88 to 0x8B is still complete here, so the expected empty result means that
    // the whole file header must be present, not just the stamp.
    const QByteArray Truncated = Good.left(Good.size() - 1);
    struct {
        const char* Name;
        QByteArray Bytes;
        std::optional<uint32_t> Stamp;
    } const Cases[] = {
        {"good", Good, 0x12345678u},
        {"PE header right after the DOS header", PeImage(7, 0x40), 7u},
        {"empty", QByteArray(), std::nullopt},
        {"MZ only", QByteArray("MZ"), std::nullopt},
        {"ELF",
         QByteArray("\x7F"
                    "ELF")
             .append(QByteArray(200, '\0')),
         std::nullopt},
        {"offset beyond the end", FarOffset, std::nullopt},
        {"wrong signature", WrongSignature, std::nullopt},
        {"file header cut short", Truncated, std::nullopt},
    };
    for (const auto& C : Cases) {
        // QBuffer takes a pointer to a byte array it may modify, while the cases are const, so
        // each one is copied. The copy must live as long as the buffer.
        QByteArray Bytes = C.Bytes;
        QBuffer Buffer(&Bytes);
        ASSERT_TRUE(Buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(PeTimeStamp(Buffer), C.Stamp) << C.Name;
    }
}

TEST(ImageLinkTime, OtherImagesGiveTheRecordedLinkTimeAndMissingFilesThrow) {
    QTemporaryDir Dir;
    // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one.
    const QString Elf = WriteFile(Dir, "prog",
                                  QByteArray("\x7F"
                                             "ELF")
                                      .append(100, '\0'));
    // An ELF file has no PE stamp to read, so the expected text can come only from the time
    // recorded here, again shown three hours later.
    SetRecordedLinkTime(UtcStamp(2026, 5, 2, 11, 38, 10));
    EXPECT_EQ(FormatBuildTime(ImageLinkTime(Elf)), "2026-05-02 14:38 +0300");
    // The recorded time outlasts the call that sets it, so it is put back to 0 to keep it from
    // leaking into later tests.
    SetRecordedLinkTime(0);

    // Reaching the line after the call means nothing was thrown. An exception of another type is
    // not caught here and fails the test through the framework.
    try {
        ImageLinkTime(Dir.filePath("missing"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& Error) {
        EXPECT_STRNE(Error.what(), "");
    }
}

TEST(BuildInfoText, HashLineHasExactlyTwelveDigits) {
    // 25569 is merely a valid date, 1970-01-01. The commit values are those compiled into the
    // program, so the hash line is checked by its form, which the all-zero placeholder meets too.
    const QStringList Lines = BuildInfoText(25569, QString::fromLatin1(CommitDate), CommitRevision,
                                            QString::fromLatin1(CommitHash))
                                  .split("\r\n");
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_TRUE(QRegularExpression("^Hash: [0-9a-f]{12}$").match(Lines[3]).hasMatch())
        << Lines[3].toStdString();
    EXPECT_EQ(Lines[2], QStringLiteral("Revision: %1").arg(CommitRevision));
}

TEST(CvsInfo, ConstantsHaveTheirForms) {
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(CommitHash).hasMatch()) << CommitHash;
    // The three constants are either all real or all placeholders. A date in the expected form
    // demands a positive revision; otherwise the date, revision and hash must each hold their
    // fixed placeholder.
    const bool Known =
        QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d \+0300$)").match(CommitDate).hasMatch();
    if (Known) {
        EXPECT_GT(CommitRevision, 0);
    } else {
        EXPECT_STREQ(CommitDate, "unknown");
        EXPECT_EQ(CommitRevision, 0);
        EXPECT_EQ(QString(CommitHash), QString(40, '0'));
    }
}

// Runs the build's generator of uCvsInfo.cpp on a folder and returns the file it writes.
QString GenerateCvsInfo(const QString& Source, const QTemporaryDir& Out) {
    const QString File = Out.filePath("uCvsInfo.cpp");
    QProcess P;
    // The definitions must come before -P, because cmake sets only those variables that precede
    // the script on its command line.
    P.start(KV_CMAKE, {"-DSOURCE_DIR=" + Source, "-DOUTPUT=" + File, "-P", KV_GEN_CVSINFO});
    EXPECT_TRUE(P.waitForFinished(30000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    QFile F(File);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return QString::fromUtf8(F.readAll());
}

// Returns false when git cannot be started, takes over 30 seconds or exits with an error, so
// callers can choose between skipping and failing. Output is written only on success, without the
// trailing newline. The identity set in the environment lets commits work on a machine with no git
// configuration.
bool Git(const QString& Dir, const QStringList& Args, QString* Output = nullptr) {
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("GIT_AUTHOR_NAME", "t");
    Env.insert("GIT_AUTHOR_EMAIL", "t@example.org");
    Env.insert("GIT_COMMITTER_NAME", "t");
    Env.insert("GIT_COMMITTER_EMAIL", "t@example.org");
    // The committer and author dates differ on purpose, so the generator test can tell which one
    // was used: the author date would show as 2026-01-01 03:00.
    Env.insert("GIT_COMMITTER_DATE", "2026-03-14T11:38:10Z");
    Env.insert("GIT_AUTHOR_DATE", "2026-01-01T00:00:00Z");
    P.setProcessEnvironment(Env);
    P.setWorkingDirectory(Dir);
    P.start("git", Args);
    if (!P.waitForFinished(30000) || P.exitCode() != 0) return false;
    if (Output) *Output = QString::fromUtf8(P.readAllStandardOutput()).trimmed();
    return true;
}

// The generator runs on the build machine; a cross-built test program cannot start it.
#define SKIP_WITHOUT_BUILD_CMAKE() \
    if (QString(KV_CMAKE).isEmpty()) GTEST_SKIP() << "the build's cmake does not run here"

TEST(CvsInfo, GeneratorGivesPlaceholdersOutsideAGitCheckout) {
    // GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in a
    // test body, not in a helper.
    SKIP_WITHOUT_BUILD_CMAKE();
    QTemporaryDir Source, Out;
    const QString Text = GenerateCvsInfo(Source.path(), Out);
    EXPECT_TRUE(Text.contains(R"(CommitDate = "unknown";)")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("CommitRevision = 0;"));
    EXPECT_TRUE(Text.contains(QStringLiteral(R"(CommitHash = "%1";)").arg(QString(40, '0'))));
}

TEST(CvsInfo, GeneratorTakesTheCommitTimeInUtcPlusThree) {
    SKIP_WITHOUT_BUILD_CMAKE();
    QTemporaryDir Source, Out;
    QString Hash;
    // The first git call also probes for git itself, so its failure skips the test. Once it has
    // worked, later failures are real and stop the test.
    if (!Git(Source.path(), {"init", "-q"})) GTEST_SKIP() << "git is not available";
    ASSERT_TRUE(Git(Source.path(), {"commit", "-q", "--allow-empty", "-m", "one"}));
    // The second commit makes the expected revision 2, so a fixed value or a mere flag for being
    // in a checkout would not pass.
    ASSERT_TRUE(Git(Source.path(), {"commit", "-q", "--allow-empty", "-m", "two"}));
    ASSERT_TRUE(Git(Source.path(), {"rev-parse", "HEAD"}, &Hash));
    const QString Text = GenerateCvsInfo(Source.path(), Out);
    EXPECT_TRUE(Text.contains(R"(CommitDate = "2026-03-14 14:38 +0300";)")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("CommitRevision = 2;"));
    EXPECT_TRUE(Text.contains(QStringLiteral(R"(CommitHash = "%1";)").arg(Hash)));
}

TEST(FileTypeText, Table) {
    // The subtype matters for types 3, 4 and 5 in this table. Unlisted driver and font subtypes
    // give an empty text, as do unlisted types, while type 0 gives "Unknown". Type 5 prints the
    // subtype as eight uppercase hex digits, so 0x1A2B becomes 00001A2B.
    struct {
        uint32_t Type, Subtype;
        const char* Text;
    } const Cases[] = {
        {0, 5, "Unknown"},
        {1, 0, "Application"},
        {2, 9, "DLL"},
        {3, 0, "Unknown Driver"},
        {3, 1, "Printer Driver"},
        {3, 2, "Keyboard Driver"},
        {3, 3, "Language Driver"},
        {3, 4, "Display Driver"},
        {3, 5, "Mouse Driver"},
        {3, 6, "Network Driver"},
        {3, 7, "System Driver"},
        {3, 8, "InstallableDriver"},
        {3, 9, "Sound Driver"},
        {3, 10, "Communications Driver"},
        {3, 11, ""},
        {4, 0, "Unknown Font"},
        {4, 1, "Raster Font"},
        {4, 2, "Vector Font"},
        {4, 3, "Truetype Font"},
        {4, 4, ""},
        {5, 0x1A2B, "Virtual Defice Identifier = 00001A2B"},
        {6, 0, ""},
        {7, 3, "Static-link Library"},
        {8, 0, ""},
        {0xFFFFFFFF, 0, ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FileTypeText(C.Type, C.Subtype), C.Text) << C.Type << "/" << C.Subtype;
}

// Version data of a made-up file, recording the paths asked for.
class TFakeVersionData : public TVersionData {
public:
    std::optional<uint32_t> Translation() const override { return Tr; }
    std::optional<QString> Value(const QString& Path) const override {
        // Every request is recorded before it is answered, including those that find nothing, so
        // Asked shows the full order of lookups.
        Asked.push_back(Path);
        // Only the end of the path is compared, with case, so the answer does not depend on the
        // translation. The key must be spelled just as FillVersionInfo asks for it.
        if (Path.endsWith("\\ProductName")) return QStringLiteral("Prod & Co");
        if (Path.endsWith("\\LegalCopyRight")) return QStringLiteral("(c) us");
        return std::nullopt;
    }
    std::optional<TFixedVersion> Fixed() const override { return Fix; }

    std::optional<uint32_t> Tr;
    std::optional<TFixedVersion> Fix;
    // Mutable because Value is const in the base class yet has to record its calls.
    mutable std::vector<QString> Asked;
};

TEST(FillVersionInfo, LooksUpTheTwelveKeysUnderTheFirstTranslation) {
    TFakeVersionData Data;
    // The low word is the language and the high word the code page, but the path names the
    // language first: 0x04B00409 gives 040904B0.
    Data.Tr = 0x04B00409;  // US English, Unicode
    // The fields are the flag mask, the flags, the file type and the subtype; type 2 is what
    // yields "DLL" below.
    Data.Fix = TFixedVersion{0x3F, 0, 2, 0};
    TFileVersionInfo Info;
    FillVersionInfo(Data, Info);
    const std::vector<QString> Expected = {"CompanyName",      "FileDescription", "FileVersion",
                                           "InternalName",     "LegalCopyRight",  "LegalTradeMarks",
                                           "OriginalFileName", "ProductName",     "ProductVersion",
                                           "Comments",         "SpecialBuild",    "PrivateBuild"};
    // Stops the test on a different count, since the loop below would otherwise index past the end
    // of Asked.
    ASSERT_EQ(Data.Asked.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(Data.Asked[I], "\\StringFileInfo\\040904B0\\" + Expected[I]);
    EXPECT_EQ(Info.ProductName, "Prod & Co");
    EXPECT_EQ(Info.LegalCopyright, "(c) us");
    EXPECT_EQ(Info.CompanyName, "");
    EXPECT_EQ(Info.FileTypeText, "DLL");
    EXPECT_EQ(StringFileInfoPath(0x04E30419, "ProductName"),
              "\\StringFileInfo\\041904E3\\ProductName");
}

TEST(FillVersionInfo, FlagsNeedTheirMaskAndMissingPartsStayEmpty) {
    TFakeVersionData Data;                       // no translation table
    // 0x3F & 0x2B leaves 0x01, 0x02, 0x08 and 0x20. The two bits lost are the ones behind
    // IsPatched and IsInfoInferred, which therefore stay false although their flags are set.
    Data.Fix = TFixedVersion{0x2B, 0x3F, 1, 0};  // every flag set, 0x04 and 0x10 masked out
    TFileVersionInfo Info;
    FillVersionInfo(Data, Info);
    // Without a translation no path can be built, so no string may even be asked for. The fixed
    // part is still evaluated.
    EXPECT_TRUE(Data.Asked.empty());
    EXPECT_EQ(Info.ProductName, "");
    EXPECT_TRUE(Info.IsDebug);
    EXPECT_TRUE(Info.IsPreRelease);
    EXPECT_TRUE(Info.IsPrivateBuild);
    EXPECT_TRUE(Info.IsSpecialBuild);
    EXPECT_FALSE(Info.IsPatched);
    EXPECT_FALSE(Info.IsInfoInferred);
    EXPECT_EQ(Info.FileTypeText, "Application");

    // The reverse case: strings are filled from the translation while the missing fixed block
    // leaves the type text empty and the flags false.
    TFakeVersionData NoFixed;
    NoFixed.Tr = 0x04E30419;
    TFileVersionInfo Info2;
    FillVersionInfo(NoFixed, Info2);
    EXPECT_EQ(Info2.ProductName, "Prod & Co");
    EXPECT_EQ(Info2.FileTypeText, "");
    EXPECT_FALSE(Info2.IsDebug);
}

TEST(LoadFileVersionInfo, AFileThatIsNotAnExecutableFillsOnlyTypeName) {
    QTemporaryDir Dir;
    const QString Text = WriteFile(Dir, "notes.txt", "just text\n");
    TFileVersionInfo Info;
    // Values left from an earlier load must be cleared, so that a reused structure never mixes the
    // data of two files.
    Info.ProductName = "stale";
    Info.IsDebug = true;
    LoadFileVersionInfo(Text, Info);
    EXPECT_FALSE(Info.TypeName.isEmpty());
    EXPECT_LE(Info.TypeName.size(), 80);
    EXPECT_EQ(Info.ProductName, "");
    EXPECT_FALSE(Info.IsDebug);
    EXPECT_TRUE(Info.CompanyName.isEmpty() && Info.FileVersion.isEmpty() &&
                Info.LegalCopyright.isEmpty() && Info.ProductVersion.isEmpty() &&
                Info.FileTypeText.isEmpty());

    // A missing file is no error here: the call returns normally with an empty type name, whereas
    // ImageLinkTime throws.
    TFileVersionInfo Missing;
    LoadFileVersionInfo(Dir.filePath("nothing-here"), Missing);
    EXPECT_TRUE(Missing.TypeName.isEmpty());
}

TEST(LoadFileVersionInfo, TheRunningProgramHasItsVersionStrings) {
    TFileVersionInfo Info;
    LoadFileVersionInfo(QCoreApplication::applicationFilePath(), Info);
    EXPECT_FALSE(Info.TypeName.isEmpty());
    EXPECT_EQ(Info.ProductName, QStringLiteral("Настройка \"Кварел 540-2\""));
    EXPECT_EQ(Info.FileDescription, Info.ProductName);
    // Both version strings say project(VERSION) as it is written, three numbers, as the about
    // box, the installer and the file names do.
    EXPECT_EQ(Info.FileVersion, KV_PROJECT_VERSION);
    EXPECT_EQ(Info.ProductVersion, KV_PROJECT_VERSION);
    EXPECT_EQ(Info.FileVersion.split('.').size(), 3);
    EXPECT_EQ(Info.InternalName, "Kvset540");
    EXPECT_EQ(Info.CompanyName, "Kvset540 project");
    EXPECT_EQ(Info.LegalCopyright, QStringLiteral("© 2026 Kvset540 project"));
    EXPECT_EQ(Info.OriginalFilename, "kvset540.exe");
    EXPECT_EQ(Info.FileTypeText, "Application");
    EXPECT_FALSE(Info.IsDebug || Info.IsPreRelease || Info.IsPatched || Info.IsPrivateBuild ||
                 Info.IsSpecialBuild || Info.IsInfoInferred);
}

TEST(LoadFileVersionInfo, CompiledTableMatchesTheWindowsResource) {
    QFile Rc(KV_RESOURCE_SCRIPT);  // written by the build from resources/Kvset540.rc.in
    ASSERT_TRUE(Rc.open(QIODevice::ReadOnly));
    const QString Script = QString::fromUtf8(Rc.readAll());
    const QRegularExpression Value(R"re(VALUE "(\w+)", "((?:[^"]|"")*)")re");
    QStringList Keys;
    for (auto M = Value.globalMatch(Script); M.hasNext();) {
        const auto Match = M.next();
        Keys << Match.captured(1);
        const std::optional<QString> Own =
            OwnVersionData().Value(StringFileInfoPath(0x04E30419, Match.captured(1)));
        ASSERT_TRUE(Own.has_value()) << Match.captured(1).toStdString();
        EXPECT_EQ(*Own, Match.captured(2).replace("\"\"", "\"")) << Match.captured(1).toStdString();
    }
    Keys.sort();
    EXPECT_EQ(Keys, (QStringList{"Comments", "CompanyName", "FileDescription", "FileVersion",
                                 "InternalName", "LegalCopyright", "LegalTrademarks",
                                 "OriginalFilename", "ProductName", "ProductVersion"}));
    EXPECT_TRUE(Script.contains(R"(VALUE "Translation", 0x0419, 1251)"));
    EXPECT_TRUE(Script.contains("BLOCK \"041904E3\""));
    EXPECT_EQ(OwnVersionData().Translation(), 0x04E30419u);

    // The fixed block and the manifest beside the script carry the same version in Windows' four
    // numbers: the strings' three and a zero.
    const QString FileVersion =
        OwnVersionData().Value(StringFileInfoPath(0x04E30419, "FileVersion")).value_or("");
    ASSERT_FALSE(FileVersion.isEmpty());
    EXPECT_EQ(QStringLiteral(KV_FILE_VERSION), FileVersion + ".0");
    const QString Numbers = QString(FileVersion + ".0").replace('.', ',');
    EXPECT_TRUE(Script.contains("FILEVERSION " + Numbers + "\n")) << Numbers.toStdString();
    EXPECT_TRUE(Script.contains("PRODUCTVERSION " + Numbers + "\n")) << Numbers.toStdString();
    QFile Manifest(QFileInfo(Rc).dir().filePath("Kvset540.manifest"));
    ASSERT_TRUE(Manifest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(Manifest.readAll())
                    .contains(R"(name="Kvarel.Kvset540" version=")" + FileVersion + ".0\""));
}

}  // namespace
