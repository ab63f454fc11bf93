// The about box: contents, collapse and expand, the chevron, links and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "WindowTest.h"
#include "info/uAbout.h"
#include "info/uCvsInfo.h"
#include "info/uVersion.h"

using namespace kv;  // the program's names

namespace {

// Records the URLs the box asks the desktop to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // The URLs stay in the order of the clicks, so a test can match each one by its index.
    QList<QUrl> Urls;
public slots:
    // setUrlHandler finds this slot at run time by the name "Open", so renaming it or changing its
    // single QUrl parameter breaks the link without a compile error. This is also why the class
    // needs Q_OBJECT and the moc include at the end of the file.
    void Open(const QUrl& Url) { Urls << Url; }
};

class AboutTest : public testing::Test {
protected:
    AboutTest() {
        Owner.setGeometry(200, 150, 700, 500);
        Owner.show();
    }
    ~AboutTest() override {
        delete Box;
        Flush();
    }
    TAboutBox* Open() {
        ShowAboutBox(&Owner);
        const QList<TAboutBox*> Boxes = Owner.findChildren<TAboutBox*>();
        EXPECT_EQ(Boxes.size(), 1);
        Box = Boxes.value(0);
        return Box;
    }
    static void Flush() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Version, Qt and copyright lines one below the other, the copyright below the icon too, none
    // cut by the panel or the next.
    void ExpectLinesInOrder() const {
        EXPECT_GT(Box->QtUsed->y(), Box->Version->geometry().bottom());
        EXPECT_EQ(Box->QtUsed->x(), Box->Version->x());
        EXPECT_GT(Box->Copyright->y(), Box->QtUsed->geometry().bottom());
        EXPECT_GT(Box->Copyright->y(), Box->ProgramIcon->geometry().bottom());
        EXPECT_LE(Box->QtUsed->geometry().right(), Box->Panel1->contentsRect().right());
    }
    // No two of the visible widgets that the box and its panel hold overlap, each lies inside the
    // one that holds it, and each label has room for its whole text in the box's font.
    void ExpectLaidOut(const std::string& Case) const {
        const std::pair<QWidget*, QRect> Holders[] = {{Box, Box->rect()},
                                                      {Box->Panel1, PanelArea()}};
        for (const auto& [Holder, Area] : Holders) {
            std::vector<QWidget*> Shown;
            for (QWidget* W : Holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (W->isVisible()) Shown.push_back(W);
            EXPECT_GE(Shown.size(), Holder == Box ? 2u : 10u) << Case;
            for (size_t I = 0; I < Shown.size(); ++I) {
                const QString Name = Shown[I]->objectName();
                EXPECT_TRUE(Area.contains(Shown[I]->geometry()))
                    << Case << ": " << Name.toStdString() << " sticks out";
                for (size_t J = I + 1; J < Shown.size(); ++J)
                    EXPECT_FALSE(Shown[I]->geometry().intersects(Shown[J]->geometry()))
                        << Case << ": " << Name.toStdString() << " over "
                        << Shown[J]->objectName().toStdString();
            }
        }
        for (QLabel* Label : Box->Panel1->findChildren<QLabel*>()) {
            const std::string Name = Case + ": " + Label->objectName().toStdString();
            EXPECT_EQ(Label->font().pixelSize(), Box->font().pixelSize()) << Name;
            if (Label->wordWrap()) {
                EXPECT_GE(Label->height(), Label->heightForWidth(Label->width())) << Name;
            } else {
                EXPECT_GE(Label->width(), Label->sizeHint().width()) << Name;
                EXPECT_GE(Label->height(), Label->sizeHint().height()) << Name;
            }
        }
    }
    // The panel's inside less its margin, where the layout places the panel's widgets.
    QRect PanelArea() const { return Box->Panel1->contentsRect().adjusted(8, 8, -8, -8); }
    // The dark pixels the chevron paint box draws.
    std::set<std::pair<int, int>> Chevron() {
        QImage Image(Box->PaintBox1->size(), QImage::Format_ARGB32);
        Image.fill(Qt::white);
        Box->PaintBox1->render(&Image, QPoint(), QRegion(), QWidget::DrawChildren);
        std::set<std::pair<int, int>> Dark;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                if (qGray(Image.pixel(X, Y)) < 128) Dark.insert({X, Y});
        return Dark;
    }
    static std::set<std::pair<int, int>> Expected(bool Up) {
        std::set<std::pair<int, int>> Pixels;
        for (int Y : {0, 1, 4, 5}) {
            for (int X = 4; X <= 8; ++X) {
                const int Step = X <= 6 ? X - 4 : 8 - X;  // 0 1 2 1 0
                Pixels.insert({X, Up ? Y + 2 - Step : Y + Step});
            }
        }
        return Pixels;
    }

    QWidget Owner;
    QPointer<TAboutBox> Box;
};

TEST_F(AboutTest, ShowsTheProgramsVersionInformation) {
    Open();
    ASSERT_TRUE(Box);
    EXPECT_TRUE(Box->isVisible());
    EXPECT_FALSE(Box->isModal());
    EXPECT_EQ(Box->windowTitle(), QStringLiteral("О программе"));
    // As wide as it was drawn for its font's line height (13 px), wider in proportion to a taller
    // one.
    const int LineHeight = QFontMetrics(Box->font()).height();
    EXPECT_EQ(Box->width(), 298 * std::max(LineHeight, 13) / 13);
    EXPECT_EQ(Box->ProductName->text(), QStringLiteral("Настройка \"Кварел 540-2\""));
    // The version in the one form every other place shows, project(VERSION) itself.
    EXPECT_EQ(Box->Version->text(), QStringLiteral("Версия: " KV_PROJECT_VERSION));
    EXPECT_EQ(Box->Copyright->text(), QStringLiteral("© 2026 Kvset540 project"));
    // Centred in Panel1.
    EXPECT_TRUE(Box->Copyright->alignment() & Qt::AlignHCenter);
    EXPECT_LE(std::abs(Box->Copyright->geometry().center().x() - PanelArea().center().x()), 1);
    // The Qt it runs on: the version of the Qt libraries loaded, not of the headers.
    EXPECT_EQ(Box->QtUsed->text(),
              QStringLiteral("Использует Qt %1 (LGPL-3)").arg(QString::fromLatin1(qVersion())));
    EXPECT_EQ(Box->QtUsed->textFormat(), Qt::PlainText);
    ExpectLinesInOrder();
    EXPECT_LT(Box->Copyright->geometry().bottom(), Box->Comments->y());
    EXPECT_EQ(Box->Label2->text(), SiteAddress);
    EXPECT_EQ(Box->Label3->text(), MailAddress);
    EXPECT_EQ(Box->Comments->text(), QStringLiteral("Сайт: "));
    EXPECT_EQ(Box->Label1->text(), QStringLiteral("E-Mail: "));
    EXPECT_EQ(Box->ProgramIcon->geometry(), QRect(PanelArea().topLeft(), QSize(64, 64)));
    EXPECT_FALSE(Box->ProgramIcon->pixmap().isNull());
    // The chevron at the end of the mail line.
    EXPECT_EQ(Box->PaintBox1->size(), QSize(11, 9));
    EXPECT_EQ(Box->PaintBox1->geometry().right(), PanelArea().right());
    EXPECT_EQ(Box->PaintBox1->geometry().bottom(), Box->Label3->geometry().bottom());
    EXPECT_GT(Box->PaintBox1->x(), Box->Label3->geometry().right());
    EXPECT_TRUE(Box->mCvsInfo->isReadOnly());
    EXPECT_TRUE(Box->OKButton->isDefault());
    EXPECT_LE((Box->frameGeometry().center() - Owner.frameGeometry().center()).manhattanLength(),
              4);  // rounding of odd sizes

    const QStringList Lines = Box->mCvsInfo->toPlainText().split('\n');
    ASSERT_GT(Lines.size(), 6);
    EXPECT_EQ(Lines[4], QString());  // then the changes (ChangesText)
    EXPECT_EQ(Lines.mid(5).join('\n'), ChangesText());
    EXPECT_TRUE(Lines[0].startsWith("Build: ") && Lines[0].endsWith(" +0300"));
    EXPECT_EQ(Lines[1], QStringLiteral("Commit: ") + CommitDate);
    EXPECT_EQ(Lines[2], QStringLiteral("Revision: %1").arg(CommitRevision));
    EXPECT_EQ(Lines[3], QStringLiteral("Hash: ") + QString(CommitHash).left(12));
}

// One entry of packaging/changelog, read here on its own: its version, its changes (each with its
// continuation lines joined) and its day.
struct TLogEntry {
    QString Version;
    QStringList Changes;
    QString Date;  // YYYY-MM-DD
};

std::vector<TLogEntry> ReadChangelog(const QString& Path) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    const QStringList Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<TLogEntry> Entries;
    for (const QString& Line : QString::fromUtf8(File.readAll()).split('\n')) {
        if (Line.startsWith(QStringLiteral("kvset540 ("))) {
            Entries.push_back({Line.section('(', 1).section(')', 0, 0), {}, {}});
        } else if (Entries.empty()) {
            continue;
        } else if (Line.startsWith(QStringLiteral("  * "))) {
            Entries.back().Changes << Line.mid(4);
        } else if (Line.startsWith(QStringLiteral("    ")) && !Entries.back().Changes.isEmpty()) {
            Entries.back().Changes.back() += ' ' + Line.trimmed();
        } else if (Line.startsWith(QStringLiteral(" -- "))) {
            // " -- MAINTAINER  Mon, 04 Jan 2027 12:00:00 +0000"
            const QStringList Date = Line.section(QStringLiteral("  "), 1, 1).split(' ');
            if (Date.size() >= 4)
                Entries.back().Date = QStringLiteral("%1-%2-%3")
                                          .arg(Date[3])
                                          .arg(Months.indexOf(Date[2]) + 1, 2, 10, QChar('0'))
                                          .arg(Date[1].toInt(), 2, 10, QChar('0'));
        }
    }
    return Entries;
}

// The about box's changes, the AppStream releases and the changelog tell the same: each version
// of the changelog, newest first and the project's own at the top, with its day and its changes.
TEST(AboutChanges, TheAboutBoxAndTheReleasesTellTheChangelog) {
    const std::vector<TLogEntry> Log = ReadChangelog(QStringLiteral(KV_CHANGELOG));
    ASSERT_GE(Log.size(), 2u);
    EXPECT_EQ(Log.front().Version, QStringLiteral(KV_PROJECT_VERSION));
    QStringList Expected;
    for (const TLogEntry& E : Log) {
        ASSERT_FALSE(E.Changes.isEmpty()) << E.Version.toStdString();
        ASSERT_EQ(E.Date.size(), 10) << E.Version.toStdString();
        QString Block = QStringLiteral("Версия %1 (%2):").arg(E.Version, E.Date);
        for (const QString& C : E.Changes) Block += QStringLiteral("\n— ") + C;
        Expected << Block;
    }
    EXPECT_EQ(ChangesText(), Expected.join(QStringLiteral("\n\n")));

    const QString Metainfo = QStringLiteral(KV_METAINFO);
    if (Metainfo.isEmpty()) GTEST_SKIP() << "no AppStream data in this build";
    QFile File(Metainfo);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Metainfo.toStdString();
    const QString Xml = QString::fromUtf8(File.readAll());
    qsizetype From = 0;
    for (const TLogEntry& E : Log) {
        const QString Release =
            QStringLiteral("<release version=\"%1\" date=\"%2\">").arg(E.Version, E.Date);
        const qsizetype At = Xml.indexOf(Release, From);
        ASSERT_GE(At, From) << Release.toStdString();  // and after the newer ones
        for (const QString& C : E.Changes) {
            QString Item = C;
            Item.replace('&', QStringLiteral("&amp;"))
                .replace('<', QStringLiteral("&lt;"))
                .replace('>', QStringLiteral("&gt;"));
            const qsizetype ItemAt = Xml.indexOf(QStringLiteral("<li>") + Item + "</li>", At);
            EXPECT_GT(ItemAt, At) << C.toStdString();
            EXPECT_LT(ItemAt, Xml.indexOf(QStringLiteral("</release>"), At)) << C.toStdString();
        }
        From = At + 1;
    }
    EXPECT_EQ(Xml.count(QStringLiteral("<release ")), static_cast<qsizetype>(Log.size()));
}

TEST_F(AboutTest, OpensCollapsedAndTheChevronExpandsAndCollapses) {
    Open();
    ASSERT_TRUE(Box);
    EXPECT_TRUE(Box->mCvsInfo->isHidden());
    const int Collapsed = Box->height();
    const int PanelCollapsed = Box->Panel1->height();
    EXPECT_EQ(Box->OKButton->y(), Box->height() - 8 - 25);
    EXPECT_EQ(Chevron(), Expected(false));

    // The build information below the mail line, as wide as the panel's inside, six lines high;
    // the panel and the box grow by it, the button stays at the bottom.
    QTest::mouseClick(Box->PaintBox1, Qt::LeftButton);
    EXPECT_TRUE(Box->mCvsInfo->isVisible());
    const QRect Memo = Box->mCvsInfo->geometry();
    EXPECT_GT(Memo.top(), Box->Label3->geometry().bottom());
    EXPECT_EQ(Memo.left(), PanelArea().left());
    EXPECT_EQ(Memo.right(), PanelArea().right());
    EXPECT_EQ(Memo.bottom(), PanelArea().bottom());
    EXPECT_GE(Memo.height(), 6 * QFontMetrics(Box->mCvsInfo->font()).lineSpacing());
    EXPECT_EQ(Box->Panel1->height(), PanelCollapsed + Memo.height() + 8);
    EXPECT_EQ(Box->height(), Collapsed + Memo.height() + 8);
    EXPECT_EQ(Box->OKButton->y(), Box->height() - 8 - 25);
    EXPECT_EQ(Chevron(), Expected(true));

    QTest::mouseClick(Box->PaintBox1, Qt::LeftButton);
    EXPECT_TRUE(Box->mCvsInfo->isHidden());
    EXPECT_EQ(Box->Panel1->height(), PanelCollapsed);
    EXPECT_EQ(Box->height(), Collapsed);
    EXPECT_EQ(Chevron(), Expected(false));
}

TEST_F(AboutTest, AWrappingProductNameMovesTheVersionLineDown) {
    Open();
    ASSERT_TRUE(Box);
    TFileVersionInfo Info;
    Info.ProductName = "Short";
    Box->ShowVersionInfo(Info);
    const int OneLine = Box->ProductName->height();
    const int VersionTop = Box->Version->y();
    EXPECT_GT(VersionTop, Box->ProductName->geometry().bottom());
    ExpectLinesInOrder();

    Info.ProductName = "A product name far too long for one line of the box";
    Box->ShowVersionInfo(Info);
    EXPECT_LE(Box->ProductName->geometry().right(), PanelArea().right());  // wrapped in the panel
    const int Extra = Box->ProductName->height() - OneLine;
    EXPECT_GT(Extra, 0);
    EXPECT_EQ(Box->Version->y(), VersionTop + Extra);
    ExpectLinesInOrder();  // the Qt and copyright lines go down with it

    Info.ProductName = "R&D";  // the ampersand is shown as it is
    Box->ShowVersionInfo(Info);
    EXPECT_EQ(Box->ProductName->textFormat(), Qt::PlainText);
}

// Whatever font the box is drawn in (Wine draws its "MS Sans Serif" in a font of its own, larger or
// smaller), with the build information hidden or shown, and with a product name that wraps:
// nothing overlaps and every text has its room.
TEST_F(AboutTest, NothingOverlapsAtALargeFontOrASmallOne) {
    struct TCase {
        const char* Name;
        int Pixels;
        bool Expanded;
        const char* ProductName;  // nullptr: the program's own
    };
    const TCase Cases[] = {
        {"its own font", 11, true, nullptr},
        {"small", 7, false, nullptr},
        {"small, expanded", 7, true, nullptr},
        {"large", 24, false, nullptr},
        {"large, expanded", 24, true, nullptr},
        {"large, a long name", 24, true, "A product name far too long for one line of the box"},
    };
    int SmallWidth = 0;
    for (const TCase& C : Cases) {
        Open();
        ASSERT_TRUE(Box) << C.Name;
        QFont Font = Box->font();
        Font.setPixelSize(C.Pixels);
        Box->setFont(Font);
        if (C.ProductName) {
            TFileVersionInfo Info;
            LoadFileVersionInfo(QCoreApplication::applicationFilePath(), Info);
            Info.ProductName = C.ProductName;
            Box->ShowVersionInfo(Info);
        }
        if (C.Expanded) Box->PaintBox1Click();
        ExpectLaidOut(C.Name);
        if (C.Pixels == 7) SmallWidth = Box->width();
        if (C.Pixels == 24) {
            EXPECT_GT(Box->width(), SmallWidth) << C.Name;  // the box grew with its font
        }
        delete Box;
        Flush();
    }
}

TEST_F(AboutTest, EmptyVersionInformationLeavesBareLines) {
    Open();
    ASSERT_TRUE(Box);
    // A default structure has empty texts. The version line still shows its caption, because that
    // is a fixed prefix in front of the value.
    Box->ShowVersionInfo(TFileVersionInfo{});
    EXPECT_EQ(Box->ProductName->text(), "");
    EXPECT_EQ(Box->Version->text(), QStringLiteral("Версия: "));
    EXPECT_EQ(Box->Copyright->text(), "");
}

TEST_F(AboutTest, ClosesAndFreesItselfOnOkEnterAndEsc) {
    // A key event goes first to the widget it is sent to and reaches the parents only if that
    // widget ignores it. Enter and Esc are therefore tried on the box itself and also on children
    // that could take them.
    const std::pair<const char*, std::function<void(TAboutBox*)>> Ways[] = {
        {"OK", [](TAboutBox* B) { QTest::mouseClick(B->OKButton, Qt::LeftButton); }},
        {"Enter", [](TAboutBox* B) { QTest::keyClick(B, Qt::Key_Return); }},
        {"Enter on the memo",
         [](TAboutBox* B) {
             // The memo is hidden when the box opens, so the box is expanded first and the key
             // goes to a visible memo.
             B->PaintBox1Click();
             QTest::keyClick(B->mCvsInfo, Qt::Key_Enter);
         }},
        {"Esc", [](TAboutBox* B) { QTest::keyClick(B, Qt::Key_Escape); }},
        {"Esc on the button", [](TAboutBox* B) { QTest::keyClick(B->OKButton, Qt::Key_Escape); }},
    };
    for (const auto& [Name, Close] : Ways) {
        Open();
        ASSERT_TRUE(Box) << Name;
        Close(Box);
        // Each way starts with a newly opened box, so the one before must be gone by now;
        // otherwise the next Open() would find two.
        Flush();
        EXPECT_FALSE(Box) << Name;
    }
}

TEST_F(AboutTest, ClosesWhenAnotherWindowOfTheProgramIsActivated) {
    Open();
    ASSERT_TRUE(Box);
    // The box has to be the active window first, or the next call would take no activation away
    // from it.
    QApplication::setActiveWindow(Box);
    QApplication::setActiveWindow(nullptr);  // another program: the box stays
    Flush();
    ASSERT_TRUE(Box);
    EXPECT_TRUE(Box->isVisible());

    // The step before left no window active, so the box is activated again before the owner takes
    // over.
    QApplication::setActiveWindow(Box);
    QApplication::setActiveWindow(&Owner);
    Flush();
    EXPECT_FALSE(Box);
}

TEST_F(AboutTest, EachOpeningMakesANewBox) {
    Open();
    // A second guarded pointer follows the first box, as Open() overwrites Box. Comparing
    // addresses would prove nothing, since a new box may get the memory of the freed one.
    QPointer<TAboutBox> First = Box;
    QTest::keyClick(Box, Qt::Key_Escape);
    Flush();
    Open();
    ASSERT_TRUE(Box);
    EXPECT_FALSE(First);
    EXPECT_TRUE(Box->mCvsInfo->isHidden());  // collapsed again
}

TEST_F(AboutTest, LinksOpenTheSiteTheMailProgramAndTheFolder) {
    // With a handler set for a scheme, QDesktopServices::openUrl calls the recorder and starts no
    // browser, mail program or file manager.
    TUrlRecorder Recorder;
    for (const char* Scheme : {"https", "mailto", "file"})
        QDesktopServices::setUrlHandler(Scheme, &Recorder, "Open");
    Open();
    ASSERT_TRUE(Box);
    QTest::mouseClick(Box->Label2, Qt::LeftButton);
    QTest::mouseClick(Box->Label3, Qt::LeftButton);
    QTest::mouseClick(Box->ProgramIcon, Qt::LeftButton);
    // The handlers apply to the whole process, so they are removed before the size check, which
    // can end the test early.
    for (const char* Scheme : {"https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(Scheme);
    ASSERT_EQ(Recorder.Urls.size(), 3);
    EXPECT_EQ(Recorder.Urls[0], QUrl(SiteAddress));
    EXPECT_EQ(Recorder.Urls[1], QUrl(QStringLiteral("mailto:") + MailAddress));
    // The trailing slash is part of the URL compared: a click on the icon opens the program's
    // folder, not the program file.
    EXPECT_EQ(Recorder.Urls[2],
              QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/')));
}

TEST(MainIcon, HoldsTheFourSizes) {
    const QIcon Icon = MainIcon();
    EXPECT_EQ(Icon.availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)}));
    // QIcon may return a smaller pixmap than asked for but does not enlarge one, so equal sizes
    // show that each size is really present.
    for (const QSize& S : Icon.availableSizes()) EXPECT_EQ(Icon.pixmap(S).size(), S);
}

}  // namespace

// An error's message is shown exactly as it stands, never read as markup, under the program's
// name as its about box shows it.
TEST(ProgramError, ShowsTheMessageAsPlainText) {
    Qt::TextFormat Format = Qt::AutoText;
    QString Title;
    const QStringList Texts = CloseModalsDuring(
        [] { ShowProgramError(nullptr, std::runtime_error("<h1>x</h1> не найден")); },
        [&](QWidget* Modal) {
            if (auto* Box = qobject_cast<QMessageBox*>(Modal)) Format = Box->textFormat();
            Title = Modal->windowTitle();
        });
    EXPECT_EQ(Texts, QStringList{QStringLiteral("<h1>x</h1> не найден")});
    EXPECT_EQ(Format, Qt::PlainText);
    TFileVersionInfo Own;
    FillVersionInfo(OwnVersionData(), Own);
    ASSERT_FALSE(Own.ProductName.isEmpty());
    EXPECT_EQ(Title, Own.ProductName);
}

#include "AboutTest.moc"
