// The translations of Qt's own texts: Russian whatever the system's language, which files are
// taken, in which order.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include "app/uQtTexts.h"

using namespace kv;  // the program's names

namespace {

// An empty translation file: the format's magic number and nothing else.
void WriteQm(const QString& Path) {
    static const unsigned char kMagic[] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                           0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
}

class QtTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        WriteQm(Own("qtbase_ru.qm"));
        for (const char* Name : {"qtbase_ru.qm", "qtbase_de.qm", "qtbase_pt_BR.qm"})
            WriteQm(Qt(Name));
    }
    QString Own(const QString& Name = {}) const { return Temp.filePath("own/" + Name); }
    QString Qt(const QString& Name = {}) const { return Temp.filePath("qt/" + Name); }
    static QStringList Files(const std::vector<std::unique_ptr<QTranslator>>& List) {
        QStringList L;
        for (const auto& T : List) L << QFileInfo(T->filePath()).canonicalFilePath();
        return L;
    }
    static QString Canonical(const QString& Path) { return QFileInfo(Path).canonicalFilePath(); }

    QTemporaryDir Temp;
};

TEST_F(QtTexts, RussianFromTheProgramsFolderFirstThenFromQts) {
    const struct {
        QString OwnDir, QtDir;
        QStringList Want;
    } Cases[] = {
        {Own(), Qt(), {Canonical(Own("qtbase_ru.qm")), Canonical(Qt("qtbase_ru.qm"))}},
        // No folder of the program's own (a Debian install): Qt's Russian, whatever the locale.
        {Temp.filePath("none"), Qt(), {Canonical(Qt("qtbase_ru.qm"))}},
        // Qt's folder without Russian (no qt6-translations-l10n): the program's own alone.
        {Own(), Temp.filePath("none"), {Canonical(Own("qtbase_ru.qm"))}},
        {Temp.filePath("none"), Temp.filePath("none"), {}},
        // The two folders are one (the Windows zip): its file is taken once.
        {Qt(), Qt(), {Canonical(Qt("qtbase_ru.qm"))}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.OwnDir.toStdString() + " " + C.QtDir.toStdString());
        EXPECT_EQ(Files(QtTranslations(C.OwnDir, C.QtDir)), C.Want);
    }
}

// Debian's qt6-translations-l10n (or Qt's own folder of the build) makes Qt's buttons Russian.
TEST(QtTextsOfQt, QtsFolderTranslatesQtsButtonsForRussian) {
    const QString QtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(QDir(QtDir).filePath("qtbase_ru.qm")))
        GTEST_SKIP() << "no qtbase_ru.qm in " << QtDir.toStdString();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));  // the system's language plays no part
    auto List = QtTranslations(QString(), QtDir);
    ASSERT_EQ(List.size(), 1u);
    EXPECT_EQ(List.front()->translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

}  // namespace
