// The dialog helpers: rounding, the input box's layout and behaviour, captions of message boxes.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <climits>

#include "UiTestUtil.h"
#include "ui/uDialogs.h"

using namespace kv;  // the program's names

// Each row is a*b/c with its expected result. Halves round away from zero: 5*1/2 = 2.5 gives 3,
// and -5*1/2 gives -3. 14*13/8 = 22.75 gives 23. A zero divisor, or a result that does not fit an
// int, gives -1; INT_MAX*2/2 still gives INT_MAX, so the product must be held in something wider
// than int before it is divided.
TEST(MulDiv, RoundsLikeWin32) {
    struct {
        int a, b, c, Result;
    } Cases[] = {
        {180, 6, 4, 270},
        {14, 13, 8, 23},
        {8, 13, 8, 13},
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {7, -1, 2, -4},
        {-7, -1, 2, 4},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {1, 1, 0, -1},
        {INT_MAX, 2, 1, -1},
        {INT_MAX, 2, 2, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MulDiv(C.a, C.b, C.c), C.Result) << C.a << "*" << C.b << "/" << C.c;
}

// The expected numbers are pixels for a character cell of 6 by 13, with horizontal units scaled by
// 6/4 and vertical ones by 13/8. The client width is 180*6/4 = 270, the margins are 8*6/4 = 12 and
// 8*13/8 = 13, and a button is 14*13/8 = 23 high after rounding.
TEST(QueryTextLayout, DialogUnitsSixByThirteen) {
    const int LabelHeight = 26;  // two wrapped lines
    const int EditHeight = 21;
    const TQueryTextLayout L = QueryTextLayout({6, 13}, LabelHeight, EditHeight);
    EXPECT_EQ(L.ClientWidth, 270);
    EXPECT_EQ(L.Label, QRect(12, 13, 246, LabelHeight));
    // Each row hangs from the one above, so a taller label pushes down everything below it. Here
    // the edit starts at 13+26+5 = 44 and the buttons at 44+21+15 = 80.
    EXPECT_EQ(L.Edit, QRect(12, 13 + LabelHeight + 5, 246, EditHeight));
    EXPECT_EQ(L.Ok, QRect(57, L.Edit.top() + EditHeight + 15, 75, 23));
    // The pair of buttons is centred: 57 pixels are free left of OK, the gap between them is
    // 138-(57+75) = 6, and 270-(138+75) = 57 are free on the right.
    EXPECT_EQ(L.Cancel, QRect(138, L.Ok.top(), 75, 23));
    // The bottom margin equals the top one, so the height is 80+23+13 = 116.
    EXPECT_EQ(L.ClientHeight, L.Cancel.top() + 23 + 13);
}

// A caption wider than the dialog units make the box widens it: the prompt and the edit box take
// the extra width, the buttons stay centred; a narrower one changes nothing.
TEST(QueryTextLayout, WidenedForItsCaption) {
    const TQueryTextLayout Base = QueryTextLayout({6, 13}, 26, 21);
    for (const int Narrower : {0, 200, 270}) {
        const TQueryTextLayout L = QueryTextLayout({6, 13}, 26, 21, Narrower);
        EXPECT_EQ(L.ClientWidth, 270) << Narrower;
        EXPECT_EQ(L.Label, Base.Label) << Narrower;
        EXPECT_EQ(L.Ok, Base.Ok) << Narrower;
    }
    const TQueryTextLayout L = QueryTextLayout({6, 13}, 26, 21, 330);
    EXPECT_EQ(L.ClientWidth, 330);
    EXPECT_EQ(L.Label, QRect(12, 13, 306, 26));
    EXPECT_EQ(L.Edit, QRect(12, 13 + 26 + 5, 306, 21));
    EXPECT_EQ(L.Ok, Base.Ok.translated(30, 0));
    EXPECT_EQ(L.Cancel, Base.Cancel.translated(30, 0));
    EXPECT_EQ(L.ClientHeight, Base.ClientHeight);
    // Both margins alike: the buttons' middle is the box's.
    EXPECT_EQ(L.Ok.left() + L.Cancel.right(), Base.Ok.left() + Base.Cancel.right() + 60);
}

// A window keeps its frame on the screen: shrunk where the screen is small (200 % scale on a
// laptop), its title bar never above the top.
TEST(PlaceWindow, CentredAndShrunkSoThatTheFrameStaysOnTheScreen) {
    // Client sizes leave out the frame, so 16 and 40 are added before centring: 599x445 takes
    // 615x485 on the screen. On 1280x1024 that gives (1280-615)/2 = 332 and (1024-485)/2 = 269,
    // both rounded down.
    const QSize Frame(16, 40), Least(200, 150), Client(599, 445);
    const struct {
        QRect Available;
        QSize Client;
        TWindowPlace Want;
    } Cases[] = {
        {QRect(0, 0, 1280, 1024), Client, {Client, {332, 269}}},
        {QRect(0, 0, 683, 384), Client, {{599, 344}, {34, 0}}},          // 1366 x 768 at 200 %
        {QRect(0, 28, 1366, 740), {1400, 800}, {{1350, 700}, {0, 28}}},  // a panel at the top
        {QRect(1280, 0, 1280, 1024), Client, {Client, {1612, 269}}},     // the second screen
        {QRect(0, 0, 150, 100), Client, {Least, {0, 0}}},                // never below Least
    };
    // On the 384 high screen the client shrinks to 384-40 = 344 while its width still fits. In the
    // last case Least wins over the screen: the frame is 216x190 on 150x100, and the corner is
    // held at 0,0 where centring would make it negative.
    for (const auto& C : Cases) {
        const TWindowPlace P = PlaceWindow(C.Client, Frame, C.Available, Least);
        EXPECT_EQ(P.Client, C.Want.Client) << C.Available.width() << "x" << C.Available.height();
        EXPECT_EQ(P.FrameTopLeft, C.Want.FrameTopLeft)
            << C.Available.width() << "x" << C.Available.height();
    }
}

TEST(AverageCharSize, SampleWidthOverFiftyTwo) {
    const QFontMetrics M(ProgramFont());
    const TCharSize S = AverageCharSize(M);
    // The division is an integer one, so the average is rounded down. The sample string must keep
    // its 52 letters for the divisor to be right.
    EXPECT_EQ(S.X, M.horizontalAdvance(
                       QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                       52);
    EXPECT_EQ(S.Y, M.height());
    // A zero width would make every horizontal measure of the layout zero.
    EXPECT_GT(S.X, 0);
}

TEST(DialogCaption, TitleOfTheExecutable) {
    // The folder and the extension go, the first letter stays as it is and the rest becomes lower
    // case.
    EXPECT_EQ(TitleFromExecutable(QStringLiteral("/opt/tools/MYTOOL.EXE")),
              QStringLiteral("Mytool"));
    // A small first letter is not raised to a capital.
    EXPECT_EQ(TitleFromExecutable(QStringLiteral("kvset540")), QStringLiteral("kvset540"));
    // The name is cut at its first dot, not its last.
    EXPECT_EQ(TitleFromExecutable(QStringLiteral("/a/b/kv.SET.exe")), QStringLiteral("kv"));
    EXPECT_EQ(TitleFromExecutable(QStringLiteral("/a/ПРОГА.exe")), QStringLiteral("Прога"));
    // A leading dot does not start an extension; cutting there would leave an empty title.
    EXPECT_EQ(TitleFromExecutable(QStringLiteral("/a/.hidden")), QStringLiteral(".hidden"));
}

// The application's title is the name the program gives itself; without one, the executable's.
TEST(DialogCaption, ApplicationTitleGivenOrFromTheExecutable) {
    EXPECT_EQ(ApplicationTitle(QStringLiteral("/usr/bin/kvset540")), QStringLiteral("kvset540"));
    SetApplicationTitle(QStringLiteral("Настройка \"Кварел 540-2\""));
    EXPECT_EQ(ApplicationTitle(QStringLiteral("/usr/bin/kvset540")),
              QStringLiteral("Настройка \"Кварел 540-2\""));
    SetApplicationTitle(QString());
    EXPECT_EQ(ApplicationTitle(QStringLiteral("/usr/bin/KVSET540.EXE")),
              QStringLiteral("Kvset540"));
}

// The first call wins and the second changes nothing. The message box tests below set
// DialogCaption themselves, so they do not depend on this test having run.
TEST(DialogCaption, CapturedOnce) {
    InitDialogCaption(QStringLiteral("/usr/bin/KVSET540"));
    InitDialogCaption(QStringLiteral("/usr/bin/other"));
    EXPECT_EQ(DialogCaption, QStringLiteral("Kvset540"));
}

namespace {

// What Inspect copies out of the input box while it is open, because its controls can't be relied
// on once QueryText has returned.
struct TSeen {
    QString Title;
    QRect Label, Edit, Ok, Cancel;
    QSize Client;
    TQueryTextLayout Expected{};
    bool EditFocused = false;
    QString Selected;
    QLineEdit::EchoMode Echo = QLineEdit::Normal;
    int MaxLength = 0;
    QString OkText, CancelText;
};

// Looks at the open input box, types Typed over its text and presses Key.
void Inspect(TSeen& Seen, const QString& Typed, Qt::Key Key) {
    AnswerNextDialog([&Seen, Typed, Key](QWidget* D) {
        auto* Label = D->findChild<QLabel*>(QStringLiteral("Prompt"));
        auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("Edit"));
        auto* Ok = D->findChild<QPushButton*>(QStringLiteral("Ok"));
        auto* Cancel = D->findChild<QPushButton*>(QStringLiteral("Cancel"));
        ASSERT_TRUE(Label && Edit && Ok && Cancel);
        Seen.Title = D->windowTitle();
        Seen.Label = Label->geometry();
        Seen.Edit = Edit->geometry();
        Seen.Ok = Ok->geometry();
        Seen.Cancel = Cancel->geometry();
        Seen.Client = D->size();
        Seen.Expected = QueryTextLayout(AverageCharSize(QFontMetrics(D->font())), Label->height(),
                                        Edit->height(), CaptionClientWidth(D->windowTitle()));
        Seen.EditFocused = D->focusWidget() == Edit;
        Seen.Selected = Edit->selectedText();
        Seen.Echo = Edit->echoMode();
        Seen.MaxLength = Edit->maxLength();
        Seen.OkText = Ok->text();
        Seen.CancelText = Cancel->text();
        if (!Typed.isNull()) QTest::keyClicks(Edit, Typed);
        QTest::keyClick(Edit, Key);
    });
}

}  // namespace

TEST(QueryText, LaidOutFromItsFontAndConfirmedWithEnter) {
    TSeen Seen;
    Inspect(Seen, QStringLiteral("750"), Qt::Key_Return);
    QString Value = QStringLiteral("400");
    EXPECT_TRUE(QueryText(QStringLiteral("Заголовок"),
                          QStringLiteral("Длинный вопрос, который не "
                                         "помещается в одну строку "
                                         "окна и переносится"),
                          Value, false));
    EXPECT_EQ(Value, QStringLiteral("750"));  // typed over the selected text
    EXPECT_EQ(Seen.Title, QStringLiteral("Заголовок"));
    EXPECT_EQ(Seen.Label, Seen.Expected.Label);
    EXPECT_GT(Seen.Label.height(), QFontMetrics(ProgramFont()).height());  // wrapped
    EXPECT_EQ(Seen.Edit, Seen.Expected.Edit);
    EXPECT_EQ(Seen.Ok, Seen.Expected.Ok);
    EXPECT_EQ(Seen.Cancel, Seen.Expected.Cancel);
    EXPECT_EQ(Seen.Client, QSize(Seen.Expected.ClientWidth, Seen.Expected.ClientHeight));
    EXPECT_TRUE(Seen.EditFocused);
    EXPECT_EQ(Seen.Selected, QStringLiteral("400"));
    EXPECT_EQ(Seen.Echo, QLineEdit::Normal);
    EXPECT_EQ(Seen.MaxLength, 255);
    EXPECT_EQ(Seen.OkText, QStringLiteral("OK"));
    EXPECT_EQ(Seen.CancelText, QStringLiteral("Отмена"));
}

// The time-out dialog's caption is shown whole: the box is as wide as its title bar needs.
TEST(QueryText, WideEnoughForItsCaption) {
    const QString Caption = QStringLiteral("Таймаут ожидания ответа");
    TSeen Seen;
    Inspect(Seen, QString(), Qt::Key_Escape);
    QString Value = QStringLiteral("400");
    QueryText(Caption, QStringLiteral("Введите время в миллисекундах"), Value, false);
    EXPECT_EQ(Seen.Title, Caption);
    EXPECT_GE(Seen.Client.width(), CaptionClientWidth(Caption));
    EXPECT_EQ(Seen.Client.width(), Seen.Expected.ClientWidth);
    QFont Title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    Title.setBold(true);
    EXPECT_GT(CaptionClientWidth(Caption), QFontMetrics(Title).horizontalAdvance(Caption));
    // A longer caption needs more room, a short one leaves the box as its units make it.
    EXPECT_GT(CaptionClientWidth(Caption + Caption), CaptionClientWidth(Caption));
    TSeen Short;
    Inspect(Short, QString(), Qt::Key_Escape);
    QueryText(QStringLiteral("c"), QStringLiteral("p"), Value, false);
    EXPECT_EQ(Short.Client.width(), MulDiv(180, AverageCharSize(QFontMetrics(ProgramFont())).X, 4));
}

// The typed text reaches Value only when the box is confirmed.
TEST(QueryText, EscapeKeepsTheCallersValue) {
    TSeen Seen;
    Inspect(Seen, QStringLiteral("typed"), Qt::Key_Escape);
    QString Value = QStringLiteral("before");
    EXPECT_FALSE(QueryText(QStringLiteral("c"), QStringLiteral("p"), Value, false));
    EXPECT_EQ(Value, QStringLiteral("before"));
}

TEST(QueryText, EmptyPromptStillTakesItsRow) {
    TSeen Seen;
    Inspect(Seen, QString(), Qt::Key_Return);
    QString Value;
    // Confirming an empty edit still counts as an answer: the result tells Enter from Escape, not
    // filled from empty.
    EXPECT_TRUE(QueryText(QStringLiteral("c"), QString(), Value, false));
    EXPECT_GT(Seen.Label.height(), 0);
    EXPECT_EQ(Seen.Edit.top(), Seen.Label.top() + Seen.Label.height() + 5);
}

TEST(QueryText, MaskedAndAtMost255Characters) {
    TSeen Seen;
    // The edit drops what goes past its limit, so the first 255 of the 300 typed characters
    // remain. Masking changes only the display, and Value gets the real text.
    Inspect(Seen, QString(300, QLatin1Char('x')), Qt::Key_Return);
    QString Value;
    EXPECT_TRUE(QueryText(QStringLiteral("c"), QStringLiteral("p"), Value, true));
    EXPECT_EQ(Seen.Echo, QLineEdit::Password);
    EXPECT_EQ(Value, QString(255, QLatin1Char('x')));
}

namespace {

struct TBoxSeen {
    QString Title, Text;
    int TextHeight = 0;  // the height the text takes in the box
    QStringList Captions;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Records the open message box and presses its button number Press.
void InspectBox(TBoxSeen& Seen, int Press) {
    // Must be set up before the box is shown. Press counts in the sorted order below, from 0, and
    // has to be less than the number of buttons.
    AnswerNextDialog([&Seen, Press](QWidget* W) {
        auto* Box = qobject_cast<QMessageBox*>(W);
        ASSERT_NE(Box, nullptr);
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        Seen.Icon = Box->icon();
        // The label is found by the object name Qt itself gives it. If it is not there, TextHeight
        // stays 0.
        if (auto* Label = Box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            Seen.TextHeight = Label->sizeHint().height();
        // In the order the buttons were made, whatever order the style lays them out in.
        QList<QAbstractButton*> Buttons = Box->buttons();
        // Sorts by the numeric value of the standard button, which puts Yes before No before
        // Cancel, so Press 1 among these three is No.
        std::sort(Buttons.begin(), Buttons.end(), [Box](QAbstractButton* A, QAbstractButton* B) {
            return Box->standardButton(A) < Box->standardButton(B);
        });
        for (QAbstractButton* B : Buttons) Seen.Captions << B->text();
        // The click comes last because it closes the box.
        Buttons.at(Press)->click();
    });
}

}  // namespace

TEST(ShowCaptionedMessage, FewerCaptionsThanButtons) {
    DialogCaption = QStringLiteral("Kvset540");
    TBoxSeen Seen;
    InspectBox(Seen, 1);
    const int Result = ShowCaptionedMessage(
        QStringLiteral("Сохранить?"), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, {"Да!", "Нет!"});
    // The result is the standard button that was pressed, whatever caption it carried.
    EXPECT_EQ(Result, QMessageBox::No);
    EXPECT_EQ(Seen.Title, QStringLiteral("Kvset540"));
    EXPECT_EQ(Seen.Text, QStringLiteral("Сохранить?"));
    EXPECT_EQ(Seen.Icon, QMessageBox::Question);
    ASSERT_EQ(Seen.Captions.size(), 3);
    EXPECT_EQ(Seen.Captions[0], QStringLiteral("Да!"));
    EXPECT_EQ(Seen.Captions[1], QStringLiteral("Нет!"));
    // The standard caption depends on the translation in use, so it is only required to be there
    // and not to repeat the last caption given.
    EXPECT_FALSE(Seen.Captions[2].isEmpty());  // keeps its standard caption
    EXPECT_NE(Seen.Captions[2], QStringLiteral("Нет!"));
}

TEST(ShowCaptionedMessage, MoreCaptionsThanButtons) {
    DialogCaption = QStringLiteral("Kvset540");
    TBoxSeen Seen;
    InspectBox(Seen, 0);
    const int Result = ShowCaptionedMessage(QStringLiteral("t"), QMessageBox::Information,
                                            QMessageBox::Ok, {"Ладно", "лишний", "и этот"});
    EXPECT_EQ(Result, QMessageBox::Ok);
    // Captions beyond the last button are dropped and add no buttons.
    EXPECT_EQ(Seen.Captions, QStringList{"Ладно"});
}

TEST(ShowNotice, EmptyTextStillShowsTheBox) {
    DialogCaption = QStringLiteral("Kvset540");
    TBoxSeen Seen;
    InspectBox(Seen, 0);
    ShowNotice(QString());
    EXPECT_EQ(Seen.Title, QStringLiteral("Kvset540"));
    EXPECT_EQ(Seen.Captions, QStringList{"OK"});
    EXPECT_EQ(Seen.Icon, QMessageBox::Warning);
}

// The text is shown as it was given, also when it looks like markup (a file name, a typed value).
TEST(ShowCaptionedMessage, TextThatLooksLikeMarkupIsShownAsGiven) {
    // Height gives the difference away: read as markup, the heading would be set in a larger font
    // and stand taller than the plain x.
    TBoxSeen Plain, Markup;
    InspectBox(Plain, 0);
    ShowNotice(QStringLiteral("x"));
    InspectBox(Markup, 0);
    ShowNotice(QStringLiteral("<h1>x</h1>"));
    // Without this check, two labels that were not found would compare equal at 0.
    ASSERT_GT(Plain.TextHeight, 0);
    EXPECT_EQ(Markup.TextHeight, Plain.TextHeight);
}

TEST(QueryText, PromptThatLooksLikeMarkupIsShownAsGiven) {
    TSeen Plain, Markup;
    QString Value;
    // Each Inspect answers one dialog, so it is called again before the second QueryText. Escape
    // leaves Value empty for both.
    Inspect(Plain, QString(), Qt::Key_Escape);
    QueryText(QStringLiteral("c"), QStringLiteral("p"), Value, false);
    Inspect(Markup, QString(), Qt::Key_Escape);
    QueryText(QStringLiteral("c"), QStringLiteral("<h1>p</h1>"), Value, false);
    EXPECT_EQ(Markup.Label.height(), Plain.Label.height());
}

// The Russian layout's letters and the US layout's keys in the same places, both ways.
TEST(LatinKeys, SamePlaceOnBothLayouts) {
    const struct {
        char16_t Cyrillic;
        char Latin;
    } Cases[] = {{u'В', 'D'}, {u'в', 'D'}, {u'С', 'C'},  {u'Й', 'Q'}, {u'Ъ', ']'},
                 {u'Х', '['}, {u'Ж', ';'}, {u'Э', '\''}, {u'Б', ','}, {u'Ю', '.'},
                 {u'Ё', '`'}, {u'Я', 'Z'}, {u'Д', 'L'},  {u'Н', 'Y'}, {u'З', 'P'}};
    for (const auto& C : Cases) {
        EXPECT_EQ(LatinKeyOf(QChar(C.Cyrillic)), Qt::Key(C.Latin)) << C.Latin;
        EXPECT_EQ(CyrillicOf(QChar(C.Latin)), QChar(C.Cyrillic).toUpper()) << C.Latin;
        EXPECT_EQ(CyrillicOf(QChar(C.Latin).toLower()), QChar(C.Cyrillic).toUpper()) << C.Latin;
    }
    // Every letter of the alphabet has its key, each a key of its own.
    QSet<int> Keys;
    for (char16_t Letter = u'А'; Letter <= u'Я'; ++Letter) {
        const Qt::Key Key = LatinKeyOf(QChar(Letter));
        ASSERT_NE(Key, 0) << int(Letter);
        EXPECT_EQ(CyrillicOf(QChar(Key)), QChar(Letter));
        Keys.insert(Key);
    }
    EXPECT_EQ(Keys.size(), 32);
    for (const char16_t Off : {u'A', u'1', u' ', u'Ї'}) EXPECT_EQ(LatinKeyOf(QChar(Off)), 0);
    for (const char16_t Off : {u'В', u'1', u'-', u'/'})
        EXPECT_TRUE(CyrillicOf(QChar(Off)).isNull());
}

TEST(LatinKeys, AccessKeyOfAText) {
    const struct {
        const char16_t* Text;
        char16_t Key;  // 0: none
    } Cases[] = {{u"Считать &все", u'В'}, {u"&Да", u'Д'},    {u"С&ервис", u'Е'}, {u"&Save", u'S'},
                 {u"A && B", 0},          {u"A &&&b", u'B'}, {u"конец&", 0},     {u"", 0}};
    for (const auto& C : Cases)
        EXPECT_EQ(AccessKeyOf(QString::fromUtf16(C.Text)), QChar(C.Key))
            << QString::fromUtf16(C.Text).toStdString();
}

// A question's "&Да" and "&Нет" answer to Alt with their letter on either layout, and to the
// letter alone.
TEST(ShowCaptionedMessage, AccessKeysOnEitherLayout) {
    const struct {
        Qt::Key Key;
        const char16_t* Text;
        Qt::KeyboardModifiers Mods;
        int Result;
    } Cases[] = {
        {Qt::Key(u'Д'), u"д", Qt::AltModifier, QMessageBox::Yes},
        {Qt::Key_L, u"l", Qt::AltModifier, QMessageBox::Yes},
        {Qt::Key(u'Н'), u"н", Qt::AltModifier, QMessageBox::No},
        {Qt::Key_Y, u"y", Qt::AltModifier, QMessageBox::No},
        {Qt::Key_L, u"l", Qt::NoModifier, QMessageBox::Yes},
        {Qt::Key(u'Н'), u"н", Qt::NoModifier, QMessageBox::No},
    };
    for (const auto& C : Cases) {
        const QString Text = QString::fromUtf16(C.Text);
        AnswerNextDialog([&C, Text](QWidget* Box) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(Box));
            QWidget* To =
                QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : Box;
            QTest::sendKeyEvent(QTest::Click, To, C.Key, Text, C.Mods);
            // The bound is reached only when the key pressed nothing: then no button answers.
            if (!QTest::qWaitFor([Box] { return !Box->isVisible(); }, 10000))
                static_cast<QDialog*>(Box)->done(-1);
        });
        const int Result =
            ShowCaptionedMessage(QStringLiteral("Выйти без записи?"), QMessageBox::Question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 {QStringLiteral("&Да"), QStringLiteral("&Нет")}, QMessageBox::No);
        EXPECT_EQ(Result, C.Result) << Text.toStdString() << " " << int(C.Mods);
    }
}
