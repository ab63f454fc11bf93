// The input box, the captioned message box and the notice.
#include "ui/uDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdint>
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

void InitDialogCaption(const QString& ExecutablePath) {
    static bool Done = false;
    if (Done) return;
    Done = true;
    DialogCaption = TitleFromExecutable(ExecutablePath);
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

// Horizontal measures are quarters of Units.X and vertical ones eighths of Units.Y, while the gaps
// 5, 15 and 13 are plain pixels. With Units {6, 13}, a label of 13 and an edit box of 21, the edit
// box starts at 13 + 13 + 5 = 31, the buttons at 31 + 21 + 15 = 67, and the client is 67 + 23 + 13
// = 103 high.
TQueryTextLayout QueryTextLayout(TCharSize Units, int LabelHeight, int EditHeight) {
    const int X = Units.X;
    const int Y = Units.Y;
    TQueryTextLayout L{};
    L.ClientWidth = MulDiv(180, X, 4);
    L.Label = QRect(MulDiv(8, X, 4), MulDiv(8, Y, 8), MulDiv(164, X, 4), LabelHeight);
    L.Edit = QRect(L.Label.left(), L.Label.top() + LabelHeight + 5, MulDiv(164, X, 4), EditHeight);
    const int ButtonTop = L.Edit.top() + EditHeight + 15;
    const int ButtonWidth = MulDiv(50, X, 4);
    const int ButtonHeight = MulDiv(14, Y, 8);
    L.Ok = QRect(MulDiv(38, X, 4), ButtonTop, ButtonWidth, ButtonHeight);
    L.Cancel = QRect(MulDiv(92, X, 4), ButtonTop, ButtonWidth, ButtonHeight);
    L.ClientHeight = L.Cancel.top() + ButtonHeight + 13;
    return L;
}

// Runs modally and touches Value only after OK; Cancel, Esc or the title bar's button return false
// and leave it as it was. The controls are children of Form, so the unique_ptr releases them on
// either way out.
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
    // The same width as L.Label gets below, so the wrapped height fits the label it is given to.
    const int WrapWidth = MulDiv(164, Units.X, 4);
    int LabelHeight = Prompt_->heightForWidth(WrapWidth);
    if (LabelHeight <= 0 || Prompt.isEmpty()) LabelHeight = QFontMetrics(Form->font()).height();

    auto* Edit = new QLineEdit(Form.get());
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setMaxLength(kQueryTextMaxLength);
    if (Masked) {
        Edit->setEchoMode(QLineEdit::Password);
        Edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    // Set after setMaxLength, so a longer Value is cut to kQueryTextMaxLength characters, and OK
    // then returns the cut text.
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

    const TQueryTextLayout L = QueryTextLayout(Units, LabelHeight, Edit->sizeHint().height());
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

int ShowCaptionedMessage(const QString& Text, QMessageBox::Icon Kind,
                         QMessageBox::StandardButtons Buttons, const QStringList& Captions,
                         QMessageBox::StandardButton Default) {
    auto Box = std::make_unique<QMessageBox>(Kind, DialogCaption, Text, QMessageBox::NoButton);
    Box->setFont(ProgramFont());
    Box->setTextFormat(Qt::PlainText);  // a file name or a typed value is never markup
    int Next = 0;
    // Goes through the flags from low to high, so a caption belongs to a button by the flag's
    // value, not by the order in the caller's expression: No | Yes still gives Captions[0] to Yes.
    // A button beyond the captions keeps its standard text.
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

}  // namespace kv
