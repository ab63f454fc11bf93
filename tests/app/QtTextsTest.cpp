// The translations of Qt's own texts: Russian whatever the system's language, which files are
// taken, in which order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>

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

namespace {

// The texts Qt's Russian lacks, found by context and source whatever the disambiguation; nothing
// else.
TEST(MissingQtTexts, GivesTheFileListsTypeNamesAndNothingElse) {
    const TMissingQtTexts T;
    const struct {
        const char *Context, *Source, *Disambiguation;
        QString Want;
    } Cases[] = {
        {"QAbstractFileIconProvider", "Folder", "All other platforms", QStringLiteral("Папка")},
        {"QAbstractFileIconProvider", "File Folder", "Match Windows Explorer",
         QStringLiteral("Папка с файлами")},
        {"QAbstractFileIconProvider", "Drive", nullptr, QStringLiteral("Диск")},
        {"QAbstractFileIconProvider", "Shortcut", "All other platforms", QStringLiteral("Ярлык")},
        {"QFileDialog", "Folder", nullptr, QString()},  // qtbase_ru's own
        {"QAbstractFileIconProvider", "Cancel", nullptr, QString()},
        {nullptr, "Folder", nullptr, QString()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Source);
        EXPECT_EQ(T.translate(C.Context, C.Source, C.Disambiguation, -1), C.Want);
        EXPECT_EQ(T.translate(C.Context, C.Source, C.Disambiguation, -1).isNull(), C.Want.isNull());
    }
}

TEST(FileSizeText, BytesWithTheirRussianWordThenKilobytesAndMegabytes) {
    const struct {
        qint64 Bytes;
        QString Want;
    } Cases[] = {
        {0, QStringLiteral("0 байт")},     {1, QStringLiteral("1 байт")},
        {2, QStringLiteral("2 байта")},    {4, QStringLiteral("4 байта")},
        {5, QStringLiteral("5 байт")},     {11, QStringLiteral("11 байт")},
        {12, QStringLiteral("12 байт")},   {22, QStringLiteral("22 байта")},
        {113, QStringLiteral("113 байт")}, {1023, QStringLiteral("1023 байта")},
        {1536, QStringLiteral("1,5 кБ")},  {12897485, QStringLiteral("12,3 МБ")},
    };
    for (const auto& C : Cases) EXPECT_EQ(FileSizeText(C.Bytes), C.Want) << C.Bytes;
}

// Runs the event loop until Done() holds or 10 s passed; Done()'s last answer.
bool WaitUntil(const std::function<bool()>& Done) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Done()) {
        if (Clock.hasExpired(10000)) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What the file list calls a folder: as Windows Explorer does on Windows.
#ifdef _WIN32
const QString kFolder = QStringLiteral("Папка с файлами");
#else
const QString kFolder = QStringLiteral("Папка");
#endif

// A folder with a subfolder and a 5-byte file modified at 5 March 2024 14:07 local time.
class TRussianFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt's file dialog keeps its state in Qt's settings: never the user's own.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(Temp.isValid());
        ASSERT_TRUE(QDir(Temp.path()).mkdir(QStringLiteral("sub")));
        QFile F(Temp.filePath(QStringLiteral("a.json")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("hello");
        F.close();  // the time set after the write, which would change it
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(kModified, QFileDevice::FileModificationTime));
        F.close();
        InstallQtTranslations();
    }
    // The detail list's texts of the row named Name: name, size, type, date.
    static QStringList Row(QFileDialog& Dialog, const QString& Name) {
        auto* View = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (View == nullptr || View->model() == nullptr) return {};
        QStringList Texts;
        const QModelIndex Root = View->rootIndex();
        WaitUntil([&] {
            for (int r = 0; r < View->model()->rowCount(Root); ++r) {
                if (View->model()->index(r, 0, Root).data().toString() != Name) continue;
                Texts.clear();
                for (int c = 0; c < 4; ++c)
                    Texts << View->model()->index(r, c, Root).data().toString();
                return true;
            }
            return false;
        });
        return Texts;
    }
    const QDateTime kModified{QDate(2024, 3, 5), QTime(14, 7)};
    QTemporaryDir Temp;
};

// Whatever the system's language: the folder is "Папка", the sizes and dates are written the
// Russian way, and the dialog is Qt's own (the system's would speak the system's language).
TEST_F(TRussianFileDialog, ListsFoldersSizesAndDatesInRussian) {
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    QFileDialog Dialog(nullptr, QStringLiteral("Открыть конфигурацию"), Temp.path());
    Dialog.setViewMode(QFileDialog::Detail);
    QFont Large = Dialog.font();  // as on a screen with large fonts
    Large.setPointSize(16);
    Dialog.setFont(Large);
    Dialog.show();
    EXPECT_NE(dynamic_cast<TFileListTexts*>(Dialog.proxyModel()), nullptr);
    EXPECT_EQ(Row(Dialog, QStringLiteral("sub")).value(2), kFolder);
    const QStringList Texts = Row(Dialog, QStringLiteral("a.json"));
    ASSERT_EQ(Texts.size(), 4);
    EXPECT_EQ(Texts[1], QStringLiteral("5 байт"));
    EXPECT_EQ(Texts[3], QStringLiteral("05.03.2024 14:07"));
#ifndef _WIN32
    // The type as the system's file types name it, in the default locale's language.
    EXPECT_EQ(Texts[2], QStringLiteral("Документ JSON"));
#endif
    if (QFileInfo::exists(
            QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_ru.qm"))) {
        auto* View = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(View, nullptr);
        EXPECT_EQ(View->model()->headerData(3, Qt::Horizontal).toString(),
                  QStringLiteral("Дата изменения"));
    }
    // The date column shows a date and time whole, whatever the font.
    auto* View = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(View, nullptr);
    const QModelIndex File =
        View->model()->index(View->model()
                                 ->match(View->model()->index(0, 0, View->rootIndex()),
                                         Qt::DisplayRole, QStringLiteral("a.json"))
                                 .value(0)
                                 .row(),
                             3, View->rootIndex());
    ASSERT_TRUE(File.isValid());
    EXPECT_GE(View->header()->sectionSize(3), View->sizeHintForIndex(File).width());
}

// The dialogs opened by QFileDialog's own functions (the history's save) alike.
TEST_F(TRussianFileDialog, TheStaticDialogsListInRussianToo) {
    QStringList Folder, File;
    bool Seen = false;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (Dialog == nullptr || Seen) return;
        Seen = true;
        Dialog->setViewMode(QFileDialog::Detail);
        Folder = Row(*Dialog, QStringLiteral("sub"));
        File = Row(*Dialog, QStringLiteral("a.json"));
        Dialog->reject();
    });
    Poll.start(10);
    const QString Chosen = QFileDialog::getSaveFileName(
        nullptr, QStringLiteral("Сохранить конфигурацию"), Temp.filePath(QStringLiteral("x.json")));
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(Chosen.isEmpty());
    EXPECT_EQ(Folder.value(2), kFolder);
    EXPECT_EQ(File.value(1), QStringLiteral("5 байт"));
    EXPECT_EQ(File.value(3), QStringLiteral("05.03.2024 14:07"));
}

}  // namespace
