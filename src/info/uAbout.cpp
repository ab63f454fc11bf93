#include "info/uAbout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <utility>

#include "info/uCvsInfo.h"
#include "info/uVersion.h"
#include "uChangesText.h"

namespace kv {

const char* const SiteAddress = KV_SITE_ADDRESS;
const char* const MailAddress = KV_MAIL_ADDRESS;

namespace {

// The box's own font (the one Windows dialogs were drawn in) and the width of the box at that
// font's line height; a larger font makes it wider in proportion.
constexpr int kFontPixels = 11;
constexpr int kBoxWidth = 298;
constexpr int kBoxLineHeight = 13;
constexpr int kMargin = 8;  // around the panel, and inside it

QLabel* MakeLabel(QWidget* Parent, const QString& Text = QString()) {
    auto* Label = new QLabel(Text, Parent);
    Label->setTextFormat(Qt::PlainText);  // "&" shown as it is
    return Label;
}

// A link: underlined, blue, with the pointing hand. The label's font sets underlining alone, so
// that the rest of it follows the box's font (as MakeBold's sets the weight alone).
void MakeLink(QLabel* Label) {
    QFont Font;
    Font.setUnderline(true);
    Label->setFont(Font);
    QPalette Palette = Label->palette();
    Palette.setColor(QPalette::WindowText, Qt::blue);
    Label->setPalette(Palette);
    Label->setCursor(Qt::PointingHandCursor);
}

void MakeBold(QLabel* Label) {
    QFont Font;
    Font.setBold(true);
    Label->setFont(Font);
}

}  // namespace

QIcon MainIcon() {
    QIcon Icon;
    // With several sizes in one icon, Qt picks the nearest for each use instead of scaling a
    // single image.
    for (int Size : {16, 24, 32, 48})
        Icon.addFile(QStringLiteral(":/icons/mainicon_%1.png").arg(Size), QSize(Size, Size));
    return Icon;
}

TAboutBox::TAboutBox(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("AboutBox");
    setAttribute(Qt::WA_DeleteOnClose);  // FormClose: the box frees itself
    setWindowTitle(QStringLiteral("О программе"));
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setPixelSize(kFontPixels);
    setFont(Font);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);  // lowered outer, raised inner bevel

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setFixedSize(64, 64);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setCursor(Qt::PointingHandCursor);

    ProductName = MakeLabel(Panel1);
    ProductName->setWordWrap(true);
    MakeBold(ProductName);
    Version = MakeLabel(Panel1);
    Version->setWordWrap(true);
    MakeBold(Version);
    QtUsed = MakeLabel(Panel1, QStringLiteral("Использует Qt %1 (LGPL-3)").arg(qVersion()));
    QtUsed->setWordWrap(true);
    Copyright = MakeLabel(Panel1);
    Copyright->setWordWrap(true);
    Copyright->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Comments = MakeLabel(Panel1, QStringLiteral("Сайт: "));
    Label1 = MakeLabel(Panel1, QStringLiteral("E-Mail: "));
    Label2 = MakeLabel(Panel1, QString::fromLatin1(SiteAddress));
    MakeLink(Label2);
    Label3 = MakeLabel(Panel1, QString::fromLatin1(MailAddress));
    MakeLink(Label3);

    PaintBox1 = new QWidget(Panel1);
    PaintBox1->setFixedSize(11, 9);
    PaintBox1->setCursor(Qt::PointingHandCursor);

    mCvsInfo = new QPlainTextEdit(Panel1);
    mCvsInfo->setReadOnly(true);
    // As wide as the panel makes it, six lines high at the box's font.
    mCvsInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setMinimumSize(75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    // The icon, and beside it the name, the version and the Qt line, one under the other.
    auto* Lines = new QVBoxLayout;
    Lines->setSpacing(2);
    Lines->addWidget(ProductName);
    Lines->addSpacing(9);
    Lines->addWidget(Version);
    Lines->addWidget(QtUsed);
    Lines->addStretch();
    auto* Head = new QHBoxLayout;
    Head->setSpacing(11);
    Head->addWidget(ProgramIcon, 0, Qt::AlignTop);
    Head->addLayout(Lines, 1);
    // The site and the mail address after their names; the chevron at the mail line's end.
    auto* Links = new QGridLayout;
    Links->setHorizontalSpacing(0);
    Links->setVerticalSpacing(8);
    Links->addWidget(Comments, 0, 0);
    Links->addWidget(Label2, 0, 1, Qt::AlignLeft);
    Links->addWidget(Label1, 1, 0);
    Links->addWidget(Label3, 1, 1, Qt::AlignLeft);
    Links->addWidget(PaintBox1, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    Links->setColumnStretch(1, 1);
    auto* Panel = new QVBoxLayout(Panel1);
    Panel->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    Panel->setSpacing(kMargin);
    Panel->addLayout(Head);
    Panel->addWidget(Copyright);
    Panel->addLayout(Links);
    Panel->addWidget(mCvsInfo);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKButton);
    Buttons->addStretch();
    auto* Form = new QVBoxLayout(this);
    Form->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    Form->setSpacing(6);
    Form->addWidget(Panel1);
    Form->addLayout(Buttons);
    // The box takes the size its contents need, anew whenever they change (a wrapped line, the
    // build information shown or hidden, another font).
    Form->setSizeConstraint(QLayout::SetFixedSize);
    FitToFont();

    // Named as the box's members, for whoever looks into the box (the tests).
    const std::pair<QWidget*, const char*> Names[] = {
        {Panel1, "Panel1"},     {ProgramIcon, "ProgramIcon"}, {ProductName, "ProductName"},
        {Version, "Version"},   {QtUsed, "QtUsed"},           {Copyright, "Copyright"},
        {Comments, "Comments"}, {Label1, "Label1"},           {Label2, "Label2"},
        {Label3, "Label3"},     {PaintBox1, "PaintBox1"},     {mCvsInfo, "mCvsInfo"},
        {OKButton, "OKButton"}};
    for (const auto& [Widget, Name] : Names) Widget->setObjectName(QString::fromLatin1(Name));

    for (QObject* Watched : {static_cast<QObject*>(ProgramIcon), static_cast<QObject*>(Label2),
                             static_cast<QObject*>(Label3), static_cast<QObject*>(PaintBox1),
                             static_cast<QObject*>(mCvsInfo), static_cast<QObject*>(OKButton)})
        Watched->installEventFilter(this);

    FormCreate();
}

void TAboutBox::FitToFont() {
    const QFontMetrics Metrics(font());
    Panel1->setMinimumWidth(
        kBoxWidth * std::max(Metrics.height(), kBoxLineHeight) / kBoxLineHeight - 2 * kMargin);
    mCvsInfo->setFixedHeight(
        6 * Metrics.lineSpacing() +
        2 * (mCvsInfo->frameWidth() + int(mCvsInfo->document()->documentMargin())));
}

void TAboutBox::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::FontChange && mCvsInfo) {  // not while the box is being made
        FitToFont();
        Relayout();
    }
    QDialog::changeEvent(Event);
}

void TAboutBox::FormCreate() {
    TFileVersionInfo Info;
    LoadFileVersionInfo(QCoreApplication::applicationFilePath(), Info);
    ShowVersionInfo(Info);
    ProgramIcon->setPixmap(MainIcon().pixmap(64, 64));  // the nearest image, stretched to 64
    PaintBox1Click();                                   // the build information starts collapsed
}

void TAboutBox::ShowVersionInfo(const TFileVersionInfo& Info) {
    ProductName->setText(Info.ProductName);
    Version->setText(QStringLiteral("Версия: ") + Info.ProductVersion);
    Copyright->setText(Info.LegalCopyright);
    Relayout();
}

void TAboutBox::Relayout() {
    Panel1->layout()->invalidate();
    Panel1->layout()->activate();
    layout()->invalidate();
    layout()->activate();
}

void TAboutBox::PaintBox1Click() {
    mCvsInfo->setHidden(!mCvsInfo->isHidden());
    Relayout();
    PaintBox1->update();
}

void TAboutBox::PaintBox1Paint(QPainter& Canvas) {
    Canvas.save();
    QPen Pen = Canvas.pen();
    Pen.setWidth(1);
    Canvas.setPen(Pen);
    // The arrow points up while the text is open, to show that a click closes it.
    const bool Up = !mCvsInfo->isHidden();
    // Rows 0 and 1 make one thick chevron, 4 and 5 a second below it. As y grows downwards, a
    // middle point at the smaller y gives the upward form; the lowest pixel is 5 + 2 = 7, inside
    // the height of 9.
    for (int Y : {0, 1, 4, 5}) {
        const std::array<QPoint, 3> Line =
            Up ? std::array{QPoint(4, Y + 2), QPoint(6, Y), QPoint(8, Y + 2)}
               : std::array{QPoint(4, Y), QPoint(6, Y + 2), QPoint(8, Y)};
        Canvas.drawPolyline(Line.data(), 3);
        Canvas.drawPoint(Line[2]);  // the last pixel too
    }
    Canvas.restore();
}

void TAboutBox::Label2Click() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(SiteAddress)));
}

void TAboutBox::Label3Click() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(MailAddress)));
}

void TAboutBox::ProgramIconClick() {
    // Opens the folder that holds the executable; the path comes without a closing slash.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + '/'));
}

void TAboutBox::OKButtonClick() {
    close();
}

bool TAboutBox::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowDeactivate) {
        // Another window of the program became active: close. Another program: stay open.
        QWidget* Now = QApplication::activeWindow();
        // The close waits until this event has been handled, since closing leads to deletion. With
        // this as the timer's context, the call is dropped if the box is gone by then.
        if (Now && Now != this) QTimer::singleShot(0, this, [this] { close(); });
    }
    return QDialog::event(Event);
}

bool TAboutBox::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Paint:
            if (Watched == PaintBox1) {
                // Qt lets a painter work on a widget only during its paint event, so a change of
                // the arrow must go through update, as PaintBox1Click does. Returning true skips
                // the widget's own painting.
                QPainter Canvas(PaintBox1);
                PaintBox1Paint(Canvas);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto* Mouse = static_cast<QMouseEvent*>(Event);
            // Other buttons do nothing here. After a left click the event still goes on to the
            // widget, so the OK button gets its release and can emit clicked.
            if (Mouse->button() != Qt::LeftButton) break;
            if (Watched == PaintBox1) PaintBox1Click();
            if (Watched == Label2) Label2Click();
            if (Watched == Label3) Label3Click();
            if (Watched == ProgramIcon) ProgramIconClick();
            break;
        }
        case QEvent::KeyPress:
            // Keys reach the form before its controls.
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
                // Returning true stops the key here, so keyPressEvent does not close the box a
                // second time.
                close();
                return true;
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Catches Escape when the key comes to the box itself and not to one of the watched widgets.
void TAboutBox::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(Event);
}

QString ChangesText() {
    return QString::fromUtf8(kChangesText);
}

void ShowAboutBox(QWidget* Owner) {
    try {
        auto Box = std::make_unique<TAboutBox>(Owner);
        Box->mCvsInfo->setPlainText(
            BuildInfoText(ImageLinkTime(QCoreApplication::applicationFilePath()),
                          QString::fromLatin1(CommitDate), CommitRevision,
                          QString::fromLatin1(CommitHash)) +
            QStringLiteral("\r\n\r\n") + ChangesText());
        if (Owner) {
            const QRect Area = Owner->window()->geometry();
            Box->move(Area.center() - QPoint(Box->width() / 2, Box->height() / 2));
        }
        Box.release()->show();
    } catch (const std::exception& Error) {
        ShowProgramError(Owner, Error);
    }
}

void ShowProgramError(QWidget* Owner, const std::exception& Error) {
    // Titled with the program's name as its about box shows it, as every message box of it is.
    TFileVersionInfo Own;
    FillVersionInfo(OwnVersionData(), Own);
    const QString Title =
        Own.ProductName.isEmpty() ? QApplication::applicationDisplayName() : Own.ProductName;
    QMessageBox Box(QMessageBox::Critical, Title, QString::fromUtf8(Error.what()), QMessageBox::Ok,
                    Owner);
    Box.setTextFormat(Qt::PlainText);
    Box.exec();
}

}  // namespace kv
