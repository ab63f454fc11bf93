// The window's file dialogs start in the folder the user last chose a file in, in any of them
// (kept in the settings), while it exists; else in the user's Documents, else in the home folder;
// never in the working folder.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "UiTestUtil.h"
#include "platform/uSettingsStore.h"
#include "ui/uFileFolder.h"
#include "ui/uHistoryDialog.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

// The folder's path as the system resolves it (as itself when it does not exist), to compare.
std::string Canonical(const QString& Path) {
    const QString C = QFileInfo(Path).canonicalFilePath();
    return (C.isEmpty() ? Path : C).toStdString();
}

// The working folder set to Folder while it lives.
class TWorkingFolder {
public:
    explicit TWorkingFolder(const QString& Folder) : Before(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(Folder));
    }
    ~TWorkingFolder() { QDir::setCurrent(Before); }
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

private:
    QString Before;
};

TEST(FileFolder, TheLastFolderWhileItIsOneElseTheDocumentsElseHome) {
    const TTestDir Dir{"kv-ui-folders"};
    ASSERT_TRUE(Dir.isValid());
    for (const char* Name : {"last", "docs", "home"}) ASSERT_TRUE(QDir(Dir.path()).mkdir(Name));
    QFile(Dir.filePath("file.txt")).open(QIODevice::WriteOnly);
    const QString Last = Dir.filePath("last"), Docs = Dir.filePath("docs"),
                  Home = Dir.filePath("home"), Gone = Dir.filePath("gone");
    // A name relative to the working folder is none: the working folder is never taken.
    const TWorkingFolder Working(Dir.path());
    const struct {
        QString Last, Documents, Expected;
    } Cases[] = {{Last, Docs, Last},
                 {Gone, Docs, Docs},
                 {QString(), Docs, Docs},
                 {Dir.filePath("file.txt"), Docs, Docs},
                 {QStringLiteral("last"), Docs, Docs},
                 {QString(), Gone, Home},
                 {Gone, QString(), Home},
                 {Gone, QStringLiteral("docs"), Home}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Last.toStdString() + " | " + C.Documents.toStdString());
        EXPECT_EQ(ChooseStartFolder(C.Last, C.Documents, Home).toStdString(),
                  C.Expected.toStdString());
    }
}

// A window read from the simulator, with a terminal, in a working folder of the test's own;
// the user's Documents, where the system lets the test name them, a folder of the test's own.
class TFileFolderTest : public TWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        for (const char* Name : {"work", "docs", "a", "b", "c"})
            ASSERT_TRUE(QDir(Dir.path()).mkdir(Name));
#ifndef _WIN32
        // The XDG user folders, read from the configuration folder (the test's own).
        QFile Dirs(QString::fromStdString(Settings.Folder()) + "/user-dirs.dirs");
        ASSERT_TRUE(Dirs.open(QIODevice::WriteOnly));
        Dirs.write("XDG_DOCUMENTS_DIR=\"" + Dir.filePath("docs").toUtf8() + "\"\n");
        Dirs.close();
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(),
                  Dir.filePath("docs").toStdString());
#endif
        Documents = ChooseStartFolder(
            QString(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QDir::homePath());
        Working = std::make_unique<TWorkingFolder>(Dir.filePath("work"));
        Start();
    }
    void TearDown() override {
        if (Window) Window->AttachTerminal(nullptr);
        Term.reset();
        TWindowTest::TearDown();
        Working.reset();
    }
    void Start() {
        MakeWindow();
        Term = std::make_unique<TfTerm>(nullptr);
        Window->AttachTerminal(Term.get());
        SelectSim();
        Click(Ui->bReadAll);
        ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    }
    // Start runs a file dialog: the folder it opened in is returned; then File (a name in Folder)
    // is chosen in it, or the dialog is cancelled when File is empty.
    std::string RunDialog(const std::function<void()>& Start, const QString& Folder = QString(),
                          const QString& File = QString()) {
        QString Opened;
        AnswerNextDialog([&](QWidget* Modal) {
            auto* D = qobject_cast<QFileDialog*>(Modal);
            if (D == nullptr) {
                ADD_FAILURE() << "no file dialog";
                Modal->close();
                return;
            }
            Opened = D->directory().absolutePath();
            if (File.isEmpty()) return D->reject();
            D->setDirectory(Folder);
            D->selectFile(File);
            static_cast<QDialog*>(D)->accept();  // QFileDialog's own, as its button calls it
        });
        Start();
        return Canonical(Opened);
    }
    void Trigger(const char* Action) {
        Child<QAction>(*Window, Action)->trigger();
    }
    void SaveHistoryEntry() {
        Trigger("miHistory");
        auto* D = Window->findChild<THistoryDialog*>();
        ASSERT_NE(D, nullptr);
        ASSERT_GT(D->List()->topLevelItemCount(), 0);
        D->List()->setCurrentItem(D->List()->topLevelItem(0));
        Child<QPushButton>(*D, "bSave")->click();
        D->close();
    }
    std::string In(const char* Folder) const {
        return Canonical(Dir.filePath(Folder));
    }

    TTestDir Dir{"kv-ui-folders"};
    QString Documents;
    std::unique_ptr<TWorkingFolder> Working;
    std::unique_ptr<TfTerm> Term;
};

// Each dialog starts where a file was last chosen in any of them; the folder outlives the
// window; a folder that is gone is skipped for the Documents.
TEST_F(TFileFolderTest, EveryDialogStartsInTheFolderLastChosenInAnyOfThem) {
#ifndef _WIN32
    EXPECT_EQ(Canonical(Documents), In("docs"));
#endif
    ASSERT_NE(Canonical(Documents), In("work"));
    EXPECT_EQ(RunDialog([this] { Trigger("miOpenConfig"); }), Canonical(Documents));
    EXPECT_EQ(RunDialog([this] { Trigger("miSaveConfig"); }, Dir.filePath("a"), "table.txt"),
              Canonical(Documents));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("a/table.txt")));
    EXPECT_EQ(RunDialog([this] { SaveHistoryEntry(); }, Dir.filePath("b"), "entry.txt"), In("a"));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("b/entry.txt")));
    EXPECT_EQ(RunDialog([this] { Term->miSaveClick(); }, Dir.filePath("c"), "log.txt"), In("b"));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("c/log.txt")));
    EXPECT_EQ(RunDialog([this] { Trigger("miSaveConfig"); }), In("c"));
    // A cancelled dialog chose nothing: the folder stays.
    EXPECT_EQ(RunDialog([this] { Term->miSaveExplainedClick(); }), In("c"));

    // Kept in the settings, as the window's other settings are: a new window starts there.
    {
        const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(false);
        ASSERT_TRUE(Key);
        EXPECT_EQ(Canonical(QDir::fromNativeSeparators(
                      QString::fromStdString(ReadStringDef(*Key, kSettingLastFolder, "")))),
                  In("c"));
    }
    Window->AttachTerminal(nullptr);
    Start();
    EXPECT_EQ(RunDialog([this] { Trigger("miOpenConfig"); }), In("c"));
    ASSERT_TRUE(QDir(Dir.filePath("c")).removeRecursively());
    EXPECT_EQ(RunDialog([this] { Term->miSaveClick(); }), Canonical(Documents));
}

// The dialogs' stand-ins of the tests choose as the dialogs do: the next dialog starts there.
TEST_F(TFileFolderTest, AFileChosenThroughAStandInIsRememberedToo) {
    const QString Table = Dir.filePath("a/table.txt");
    Window->SaveDialog1 = [&] { return QString(Table); };
    Trigger("miSaveConfig");
    ASSERT_TRUE(QFileInfo::exists(Table));
    EXPECT_EQ(Canonical(DialogStartFolder()), In("a"));
    Window->OpenDialog1 = [&] { return QString(); };  // cancelled
    Trigger("miOpenConfig");
    EXPECT_EQ(Canonical(DialogStartFolder()), In("a"));
    // A file opened otherwise (dropped, or given to the program) is no choice in a dialog.
    ASSERT_TRUE(QFile::copy(Table, Dir.filePath("b/dropped.txt")));
    Window->OpenConfig(Dir.filePath("b/dropped.txt"));
    EXPECT_TRUE(Window->StatusText().contains(QStringLiteral("dropped.txt")))
        << Window->StatusText().toStdString();
    EXPECT_EQ(Canonical(DialogStartFolder()), In("a"));
    Window->OpenDialog1 = [&] { return Dir.filePath("b/dropped.txt"); };
    Trigger("miOpenConfig");
    EXPECT_EQ(Canonical(DialogStartFolder()), In("b"));
}

}  // namespace
