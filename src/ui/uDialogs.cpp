// The input box, the captioned message box and the notice.
#include "ui/uDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>

namespace kv {

QString DialogCaption;

// Cuts the file name at its first dot and lowers all but the first character, which keeps its
// case: "myTool.v2.exe" gives "mytool". A name that starts with a dot leaves nothing before it, so
// the whole name is returned instead.
QString TitleFromExecutable(const QString& ExecutablePath) {
    const QString Name = QFileInfo(ExecutablePath).fileName();
    QString Title = Name.left(Name.indexOf(QLatin1Char('.')));  // whole name when no dot
    if (Title.size() > 1) Title = Title.left(1) + Title.mid(1).toLower();
    return Title.isEmpty() ? Name : Title;
}

namespace {
QString& GivenTitle() {
    static QString Title;
    return Title;
}
}  // namespace

void SetApplicationTitle(const QString& Title) {
    GivenTitle() = Title;
}

QString ApplicationTitle(const QString& ExecutablePath) {
    return GivenTitle().isEmpty() ? TitleFromExecutable(ExecutablePath) : GivenTitle();
}

void InitDialogCaption(const QString& ExecutablePath) {
    static bool Done = false;
    if (Done) return;
    Done = true;
    DialogCaption = ApplicationTitle(ExecutablePath);
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product of two ints is at most 2^62 in size, so it fits 64 bits and only the quotient
    // can overflow.
    const int64_t P = static_cast<int64_t>(a) * b;
    const bool Negative = (P < 0) != (c < 0);
    const uint64_t AbsP = P < 0 ? static_cast<uint64_t>(-P) : static_cast<uint64_t>(P);
    const uint64_t AbsC =
        c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    // Half the divisor is added before the truncating division, on magnitudes, so the sign cannot
    // skew the rounding: -5 * 1 / 2 gives (5 + 1) / 2 = 3, returned as -3.
    const uint64_t Q = (AbsP + AbsC / 2) / AbsC;  // halves away from zero
    // A negative result may go one further than a positive one, down to INT_MIN. Outside the range
    // the answer is -1, which a caller cannot tell from a true quotient of -1.
    if (Q > static_cast<uint64_t>(INT_MAX) + (Negative ? 1 : 0)) return -1;
    return Negative ? static_cast<int>(-static_cast<int64_t>(Q)) : static_cast<int>(Q);
}

TCharSize AverageCharSize(const QFontMetrics& Metrics) {
    const QString Sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {Metrics.horizontalAdvance(Sample) / 52, Metrics.height()};
}

QFont ProgramFont() {
    QFont Font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPointSize(8);
    return Font;
}

TQueryTextLayout QueryTextLayout(TCharSize Units, int LabelHeight, int EditHeight,
                                 int MinClientWidth) {
    const int X = Units.X;
    const int Y = Units.Y;
    TQueryTextLayout L{};
    L.ClientWidth = MulDiv(180, X, 4);
    const int Extra = std::max(0, MinClientWidth - L.ClientWidth);
    L.ClientWidth += Extra;
    const int Width = MulDiv(164, X, 4) + Extra;
    L.Label = QRect(MulDiv(8, X, 4), MulDiv(8, Y, 8), Width, LabelHeight);
    L.Edit = QRect(L.Label.left(), L.Label.top() + LabelHeight + 5, Width, EditHeight);
    const int ButtonTop = L.Edit.top() + EditHeight + 15;
    const int ButtonWidth = MulDiv(50, X, 4);
    const int ButtonHeight = MulDiv(14, Y, 8);
    L.Ok = QRect(MulDiv(38, X, 4) + Extra / 2, ButtonTop, ButtonWidth, ButtonHeight);
    L.Cancel = QRect(MulDiv(92, X, 4) + Extra / 2, ButtonTop, ButtonWidth, ButtonHeight);
    L.ClientHeight = L.Cancel.top() + ButtonHeight + 13;
    return L;
}

int CaptionClientWidth(const QString& Caption) {
    QFont Font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    Font.setBold(true);
    const QFontMetrics Metrics(Font);
    // A title bar's button is about as wide as the bar is high.
    const int Button = std::max(Metrics.height() + 6,
                                QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return Metrics.horizontalAdvance(Caption) + 4 * Button + 2 * Metrics.averageCharWidth();
}

bool QueryText(const QString& Caption, const QString& Prompt, QString& Value, bool Masked) {
    auto Form =
        std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form->setObjectName(QStringLiteral("QueryText"));
    Form->setFont(ProgramFont());
    Form->setWindowTitle(Caption);
    Form->setModal(true);
    const TCharSize Units = AverageCharSize(QFontMetrics(Form->font()));

    auto* Prompt_ = new QLabel(Prompt, Form.get());
    Prompt_->setObjectName(QStringLiteral("Prompt"));
    Prompt_->setTextFormat(Qt::PlainText);
    Prompt_->setWordWrap(true);
    Prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int TitleWidth = CaptionClientWidth(Caption);
    const int WrapWidth =
        MulDiv(164, Units.X, 4) + std::max(0, TitleWidth - MulDiv(180, Units.X, 4));
    int LabelHeight = Prompt_->heightForWidth(WrapWidth);
    if (LabelHeight <= 0 || Prompt.isEmpty()) LabelHeight = QFontMetrics(Form->font()).height();

    auto* Edit = new QLineEdit(Form.get());
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setMaxLength(kQueryTextMaxLength);
    if (Masked) {
        Edit->setEchoMode(QLineEdit::Password);
        Edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    Edit->setText(Value);
    Edit->selectAll();

    auto* Ok = new QPushButton(QStringLiteral("OK"), Form.get());
    Ok->setObjectName(QStringLiteral("Ok"));
    Ok->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Отмена"), Form.get());
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setAutoDefault(false);
    QObject::connect(Ok, &QPushButton::clicked, Form.get(), &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, Form.get(), &QDialog::reject);

    const TQueryTextLayout L =
        QueryTextLayout(Units, LabelHeight, Edit->sizeHint().height(), TitleWidth);
    Prompt_->setGeometry(L.Label);
    Edit->setGeometry(L.Edit);
    Ok->setGeometry(L.Ok);
    Cancel->setGeometry(L.Cancel);
    Form->setFixedSize(L.ClientWidth, L.ClientHeight);
    QWidget::setTabOrder(Edit, Ok);
    QWidget::setTabOrder(Ok, Cancel);
    Edit->setFocus();
    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        QRect R(QPoint(0, 0), Form->size());
        R.moveCenter(Screen->availableGeometry().center());
        Form->move(R.topLeft());
    }

    if (Form->exec() != QDialog::Accepted) return false;
    Value = Edit->text();
    return true;
}

namespace {

// In a message box the letter of a button's access key alone presses it, typed on either layout.
class TLetterKeys : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        auto* Box = qobject_cast<QMessageBox*>(Watched);
        if (Box == nullptr || Event->type() != QEvent::KeyPress) return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->text().size() != 1 ||
            (Key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QChar Typed = Key->text().at(0).toUpper();
        for (QAbstractButton* Button : Box->buttons()) {
            const QChar Letter = AccessKeyOf(Button->text());
            if (!Letter.isNull() && (Letter == Typed || Letter == CyrillicOf(Typed))) {
                Button->animateClick();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

int ShowCaptionedMessage(const QString& Text, QMessageBox::Icon Kind,
                         QMessageBox::StandardButtons Buttons, const QStringList& Captions,
                         QMessageBox::StandardButton Default) {
    auto Box = std::make_unique<QMessageBox>(Kind, DialogCaption, Text, QMessageBox::NoButton);
    Box->setFont(ProgramFont());
    Box->setTextFormat(Qt::PlainText);  // a file name or a typed value is never markup
    int Next = 0;
    for (uint Bit = QMessageBox::FirstButton; Bit <= QMessageBox::LastButton; Bit <<= 1) {
        if (!(Buttons & QMessageBox::StandardButton(Bit))) continue;
        QPushButton* Button = Box->addButton(QMessageBox::StandardButton(Bit));
        if (Next < Captions.size()) Button->setText(Captions[Next++]);
    }
    if (Box->buttons().isEmpty()) {
        QPushButton* Button = Box->addButton(QMessageBox::Ok);
        if (!Captions.isEmpty()) Button->setText(Captions.front());
    }
    if (auto* Button = qobject_cast<QPushButton*>(Box->button(Default)))
        Box->setDefaultButton(Button);
    AddLatinAccessKeys(Box.get());
    TLetterKeys Letters;  // a button's letter alone, in either layout, presses it
    Box->installEventFilter(&Letters);
    Box->exec();
    QAbstractButton* Pressed = Box->clickedButton();
    return Pressed != nullptr ? int(Box->standardButton(Pressed)) : int(QMessageBox::NoButton);
}

void ShowNotice(const QString& Text) {
    ShowCaptionedMessage(Text, QMessageBox::Warning, QMessageBox::Ok, {QStringLiteral("OK")});
}

TWindowPlace PlaceWindow(QSize Client, QSize Frame, const QRect& Available, QSize Least) {
    // Least is applied to the room as well, so that a tiny area cannot give a negative size.
    // Client 1000x700 with Frame 16x39 on a 1280x680 area at (0, 0): the room is 1264x641, the
    // client becomes 1000x641 and the frame starts at (132, 0).
    const QSize Room = (Available.size() - Frame).expandedTo(Least);
    TWindowPlace P{Client.boundedTo(Room).expandedTo(Least), {}};
    QRect Outer(QPoint(0, 0), P.Client + Frame);
    Outer.moveCenter(Available.center());
    // Least can make the frame larger than the area; centring would then put its corner outside,
    // so the corner is held and the overflow goes right and down.
    P.FrameTopLeft =
        QPoint(std::max(Outer.left(), Available.left()), std::max(Outer.top(), Available.top()));
    return P;
}

// Not modal: it returns at once with the box shown. The box deletes itself when closed, so the
// pointer is good only until then.
QDialog* ShowTextBox(QWidget* Owner, const QString& Text) {
    auto* Box = new QDialog(Owner);
    Box->setObjectName(QStringLiteral("fDetails"));
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->setWindowTitle(DialogCaption);
    auto* View = new QPlainTextEdit(Text, Box);
    View->setObjectName(QStringLiteral("mDetails"));
    View->setReadOnly(true);
    View->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* Copy = new QPushButton(QStringLiteral("Копировать"), Box);
    Copy->setObjectName(QStringLiteral("bCopy"));
    auto* Close = new QPushButton(QStringLiteral("Закрыть"), Box);
    Close->setObjectName(QStringLiteral("bClose"));
    Close->setDefault(true);
    // Text is captured by value because the click comes after this function has returned; the
    // whole text is copied, whatever is selected.
    QObject::connect(Copy, &QPushButton::clicked, Box,
                     [Text] { QGuiApplication::clipboard()->setText(Text); });
    QObject::connect(Close, &QPushButton::clicked, Box, &QDialog::close);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(Copy);
    Buttons->addWidget(Close);
    auto* Layout = new QVBoxLayout(Box);
    Layout->addWidget(View);
    Layout->addLayout(Buttons);
    Box->resize(480, 220);
    Box->show();
    return Box;
}

// ---------------------------------------------------------------------------------------------
// Access keys on either keyboard layout.

namespace {

// The Russian layout's letters and, at the same index, the US layout's character on that key.
constexpr char16_t kRussianKeys[] = u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
constexpr char kLatinKeys[] = "QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.`";
static_assert(std::size(kRussianKeys) == std::size(kLatinKeys));

QKeySequence AltKey(int Key) {
    return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(Key)));
}

// In an open menu (a context menu too), or the menu bar in keyboard mode, a key typed on the
// Latin layout picks the item whose Cyrillic access key is on the same key, unless an item has
// that Latin key itself.
class TLatinMenuKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress || (qobject_cast<QMenu*>(Watched) == nullptr &&
                                                  qobject_cast<QMenuBar*>(Watched) == nullptr))
            return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->text().size() != 1 ||
            (Key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QChar Typed = Key->text().at(0).toUpper();
        const QChar Letter = CyrillicOf(Typed);
        if (Letter.isNull()) return false;
        const QList<QAction*> Actions = static_cast<QWidget*>(Watched)->actions();
        auto HasKey = [&Actions](QChar C) {
            return std::any_of(Actions.begin(), Actions.end(), [C](const QAction* A) {
                return A->isVisible() && AccessKeyOf(A->text()) == C;
            });
        };
        if (HasKey(Typed) || !HasKey(Letter)) return false;
        QKeyEvent Translated(QEvent::KeyPress, Qt::Key(Letter.unicode()), Key->modifiers(),
                             QString(Letter.toLower()), Key->isAutoRepeat(), Key->count());
        QCoreApplication::sendEvent(Watched, &Translated);
        return true;
    }
};

}  // namespace

Qt::Key LatinKeyOf(QChar Cyrillic) {
    const QChar Upper = Cyrillic.toUpper();
    for (size_t i = 0; i + 1 < std::size(kRussianKeys); ++i)
        if (kRussianKeys[i] == Upper.unicode()) return Qt::Key(kLatinKeys[i]);
    return Qt::Key(0);
}

QChar CyrillicOf(QChar Latin) {
    const QChar Upper = Latin.toUpper();
    for (size_t i = 0; i + 1 < std::size(kLatinKeys); ++i)
        if (kLatinKeys[i] == Upper.unicode()) return QChar(kRussianKeys[i]);
    return {};
}

QChar AccessKeyOf(const QString& Text) {
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != QLatin1Char('&')) continue;
        if (Text[i + 1] != QLatin1Char('&')) return Text[i + 1].toUpper();
        ++i;  // "&&" is an ampersand shown
    }
    return {};
}

void AddLatinAccessKeys(QWidget* Window) {
    if (Window == nullptr) return;
    // A button's access key becomes a shortcut that knows both keys. Where the system's own layout
    // handling offers the Latin key too (a Russian layout beside a Latin one), both match one key
    // press: that is the same button, not a choice between two.
    for (QAbstractButton* Button : Window->findChildren<QAbstractButton*>()) {
        const QChar Letter = AccessKeyOf(Button->text());
        const Qt::Key Latin = LatinKeyOf(Letter);
        if (Latin == 0) continue;
        Button->setShortcut(QKeySequence());
        auto* Keys = new QShortcut(Button);  // active while the button is shown and enabled
        Keys->setObjectName(QStringLiteral("LatinAccessKey"));
        Keys->setKeys({AltKey(Letter.unicode()), AltKey(Latin)});
        auto Click = [Button] {
            if (Button->isEnabled()) Button->animateClick();
        };
        QObject::connect(Keys, &QShortcut::activated, Button, Click);
        QObject::connect(Keys, &QShortcut::activatedAmbiguously, Button, Click);
    }
    // A label's key gives its buddy the focus, as the label's own key does.
    for (QLabel* Label : Window->findChildren<QLabel*>()) {
        const Qt::Key Latin = LatinKeyOf(AccessKeyOf(Label->text()));
        if (Latin == 0 || Label->buddy() == nullptr) continue;
        auto* Keys = new QShortcut(AltKey(Latin), Label);
        Keys->setObjectName(QStringLiteral("LatinAccessKey"));
        auto Focus = [Label] {
            if (QWidget* Buddy = Label->buddy(); Buddy != nullptr && Buddy->isEnabled())
                Buddy->setFocus(Qt::ShortcutFocusReason);
        };
        QObject::connect(Keys, &QShortcut::activated, Label, Focus);
        QObject::connect(Keys, &QShortcut::activatedAmbiguously, Label, Focus);
    }
    // Every menu of the program, made now or later, takes the letters of either layout.
    static QPointer<TLatinMenuKeys> MenuKeys;
    if (MenuKeys == nullptr && QCoreApplication::instance() != nullptr) {
        MenuKeys = new TLatinMenuKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(MenuKeys);
    }
    // The menu bar keeps its own Cyrillic keys (it opens the menu however the key matched).
    for (QMenuBar* Bar : Window->findChildren<QMenuBar*>()) {
        for (QAction* Title : Bar->actions()) {
            const Qt::Key Latin = LatinKeyOf(AccessKeyOf(Title->text()));
            if (Latin == 0) continue;
            auto* Keys = new QShortcut(AltKey(Latin), Bar);
            Keys->setObjectName(QStringLiteral("LatinAccessKey"));
            auto Open = [Bar, Title] {
                if (Title->isEnabled() && Title->isVisible()) Bar->setActiveAction(Title);
            };
            QObject::connect(Keys, &QShortcut::activated, Bar, Open);
            QObject::connect(Keys, &QShortcut::activatedAmbiguously, Bar, Open);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The context menu from the keyboard.

namespace {

class TContextMenuKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType()) return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
        if (!((Key->key() == Qt::Key_F10 && Mods == Qt::ShiftModifier) ||
              (Key->key() == Qt::Key_Menu && Mods == Qt::NoModifier)))
            return false;
        // A menu open already: the system opened it for the Menu key before the key came.
        if (QApplication::activePopupWidget() != nullptr) return false;
        QWidget* Target = QApplication::focusWidget();
        if (Target == nullptr) Target = static_cast<QWidget*>(Watched);
        if (Target->isEnabled()) {
            // Where the system puts a menu opened from the keyboard: at the text cursor, the
            // current cell, or the middle of the widget.
            QPoint At = Target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            if (!Target->rect().contains(At)) At = Target->rect().center();
            QContextMenuEvent Menu(QContextMenuEvent::Keyboard, At, Target->mapToGlobal(At),
                                   Key->modifiers());
            QCoreApplication::sendEvent(Target, &Menu);
        }
        return true;
    }
};

}  // namespace

void InstallContextMenuKeys() {
    static QPointer<TContextMenuKeys> Installed;
    if (Installed != nullptr || QCoreApplication::instance() == nullptr) return;
    Installed = new TContextMenuKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(Installed);
}

}  // namespace kv
