// The user's guide: F1 and "Справка" open it in a window of the program, with its pictures, and
// every menu item and button of the windows is named in it.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <filesystem>

#include "UiTestUtil.h"
#include "history/uHistory.h"
#include "ui/uGuide.h"
#include "ui/uHistoryDialog.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

// docs/guide.md as the build placed it beside the programs.
QString SourceGuide() {
    QFile File(InstalledGuideFile());
    if (!File.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(File.readAll());
}

// The guide's title: its first line, a level-one heading.
QString GuideTitle() {
    const QString Text = SourceGuide();
    const QString First = Text.left(Text.indexOf(QLatin1Char('\n')));
    return First.startsWith(QStringLiteral("# ")) ? First.mid(2) : QString();
}

class TGuideTest : public TWindowTest {
protected:
    TfGuide* OpenedGuide() const { return Window->findChild<TfGuide*>(); }
};

TEST_F(TGuideTest, F1AndTheHelpMenuOpenTheInstalledGuideWithItsPictures) {
    const QString Title = GuideTitle();
    ASSERT_FALSE(Title.isEmpty()) << "docs/guide.md does not begin with its title";
    MakeWindow();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_EQ(OpenedGuide(), nullptr);

    QTest::keyClick(Window.get(), Qt::Key_F1);
    TfGuide* Guide = OpenedGuide();
    ASSERT_NE(Guide, nullptr) << Window->StatusText().toStdString();
    EXPECT_TRUE(Guide->isVisible());
    EXPECT_EQ(Guide->windowTitle(), QStringLiteral("Руководство пользователя"));
    EXPECT_TRUE(Guide->Browser()->toPlainText().startsWith(Title))
        << Guide->Browser()->toPlainText().left(80).toStdString();
    // The file shown is the one installed beside the programs, and its pictures are found there.
    EXPECT_EQ(Guide->Browser()->source(), QUrl::fromLocalFile(InstalledGuideFile()));
    const QVariant Picture = Guide->Browser()->loadResource(
        QTextDocument::ImageResource, QUrl(QStringLiteral("screenshots/main.png")));
    EXPECT_TRUE(Picture.isValid() && !Picture.toByteArray().isEmpty());

    // Esc closes it; the menu item opens the same window again.
    QTest::keyClick(Guide->Browser(), Qt::Key_Escape);
    EXPECT_FALSE(Guide->isVisible());
    QAction* Item = Child<QAction>(*Window, "miGuide");
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->text(), QStringLiteral("&Руководство пользователя"));
    EXPECT_EQ(Item->shortcut(), QKeySequence(Qt::Key_F1));
    Item->trigger();
    EXPECT_EQ(OpenedGuide(), Guide);
    EXPECT_TRUE(Guide->isVisible());
    EXPECT_EQ(Window->findChildren<TfGuide*>().size(), 1);
}

// Every picture the guide shows is installed beside it.
TEST(GuideTexts, EveryPictureTheGuideShowsIsBesideIt) {
    const QString Guide = SourceGuide();
    ASSERT_FALSE(Guide.isEmpty()) << InstalledGuideFile().toStdString();
    const QDir Folder = QFileInfo(InstalledGuideFile()).dir();
    const QRegularExpression Picture(QStringLiteral(R"(!\[[^\]]*\]\(([^)]+)\))"));
    int Pictures = 0;
    for (auto M = Picture.globalMatch(Guide); M.hasNext(); ++Pictures) {
        const QString Path = M.next().captured(1);
        EXPECT_TRUE(QFileInfo(Folder.filePath(Path)).isFile()) << Path.toStdString();
    }
    EXPECT_GE(Pictures, 5);
}

// The texts of a window's menu items and buttons, access key marks removed.
QStringList ItemTexts(const QWidget& Root) {
    QStringList Texts;
    const auto Add = [&Texts](QString Text) {
        Text.remove(QLatin1Char('&'));
        if (!Text.isEmpty() && !Texts.contains(Text)) Texts << Text;
    };
    for (const QAction* A : Root.findChildren<QAction*>())
        if (!A->isSeparator()) Add(A->text());
    for (const QAbstractButton* B : Root.findChildren<QPushButton*>()) Add(B->text());
    for (const QAbstractButton* B : Root.findChildren<QToolButton*>()) Add(B->text());
    return Texts;
}

TEST_F(TGuideTest, EveryMenuItemAndButtonOfTheWindowsIsInTheGuide) {
    const QString Guide = SourceGuide();
    ASSERT_FALSE(Guide.isEmpty()) << InstalledGuideFile().toStdString();
    MakeWindow();
    TfTerm Term(Window.get());
    const QTemporaryDir Data;
    ASSERT_TRUE(Data.isValid());
    THistoryDialog History(THistory(std::filesystem::path(Data.path().toStdU16String())), 12345,
                           Window.get());

    QStringList Missing;
    int Checked = 0;
    for (const QWidget* Root :
         {static_cast<const QWidget*>(Window.get()), static_cast<const QWidget*>(&Term),
          static_cast<const QWidget*>(&History)}) {
        const QStringList Texts = ItemTexts(*Root);
        EXPECT_FALSE(Texts.isEmpty()) << Root->objectName().toStdString();
        for (const QString& Text : Texts) {
            ++Checked;
            if (!Guide.contains(Text)) Missing << Root->objectName() + QStringLiteral(": ") + Text;
        }
    }
    EXPECT_TRUE(Missing.isEmpty())
        << "not in docs/guide.md: " << Missing.join(QStringLiteral("; ")).toStdString();
    // The main window's menus, its buttons, the terminal's and the history dialog's.
    EXPECT_GE(Checked, 25);
}

// The check above reads what the windows hold: a text the guide lacks is found.
TEST(GuideTexts, ATextMissingFromTheGuideIsFound) {
    QWidget Root;
    auto* Button = new QPushButton(QStringLiteral("&Никакая кнопка"), &Root);
    Root.addAction(new QAction(QStringLiteral("Счит&ать все"), &Root));
    const QStringList Texts = ItemTexts(Root);
    EXPECT_EQ(Texts,
              (QStringList{QStringLiteral("Считать все"), QStringLiteral("Никакая кнопка")}));
    const QString Guide = SourceGuide();
    EXPECT_TRUE(Guide.contains(Texts[0]));
    EXPECT_FALSE(Guide.contains(Button->text().remove(QLatin1Char('&'))));
}

}  // namespace
