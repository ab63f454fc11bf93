#include "info/uAbout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "info/uCvsInfo.h"
#include "info/uVersion.h"
#include "uChangesText.h"

namespace kv {

const char* const SiteAddress = KV_SITE_ADDRESS;
const char* const MailAddress = KV_MAIL_ADDRESS;

namespace {

constexpr int kFormWidth = 298;
constexpr int kFormHeight = 284;
constexpr int kPanelBottomMargin = kFormHeight - (8 + 237);    // Panel1 tied to all four edges
constexpr int kButtonBottomMargin = kFormHeight - (251 + 25);  // OKButton tied to the bottom
constexpr int kCopyrightTop = 80;

QLabel* MakeLabel(QWidget* Parent, const QString& Text, int X, int Y) {
    auto* Label = new QLabel(Text, Parent);
    Label->setTextFormat(Qt::PlainText);
    Label->move(X, Y);
    Label->adjustSize();
    return Label;
}

void MakeLink(QLabel* Label) {
    QFont Font = Label->font();
    Font.setUnderline(true);
    Label->setFont(Font);
    QPalette Palette = Label->palette();
    Palette.setColor(QPalette::WindowText, Qt::blue);
    Label->setPalette(Palette);
    Label->setCursor(Qt::PointingHandCursor);
    Label->adjustSize();
}

void MakeBold(QLabel* Label) {
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
}

}  // namespace

QIcon MainIcon() {
    QIcon Icon;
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
    Font.setPixelSize(11);
    setFont(Font);
    setFixedSize(kFormWidth, kFormHeight);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);  // lowered outer, raised inner bevel
    Panel1->setGeometry(8, 8, 281, 237);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(13, 9, 64, 64);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setCursor(Qt::PointingHandCursor);

    ProductName = new QLabel(Panel1);
    ProductName->setTextFormat(Qt::PlainText);  // "&" shown as it is
    ProductName->setWordWrap(true);
    MakeBold(ProductName);
    ProductName->setGeometry(88, 16, 131, 13);

    Version = MakeLabel(Panel1, QString(), 88, 40);
    MakeBold(Version);
    QtUsed = MakeLabel(Panel1, QStringLiteral("Использует Qt %1 (LGPL-3)").arg(qVersion()), 88, 56);
    Copyright = MakeLabel(Panel1, QString(), 40, kCopyrightTop);
    Comments = MakeLabel(Panel1, QStringLiteral("Сайт: "), 8, 104);
    Label1 = MakeLabel(Panel1, QStringLiteral("E-Mail: "), 8, 128);
    Label2 = MakeLabel(Panel1, QString::fromLatin1(SiteAddress), 53, 103);
    MakeLink(Label2);
    Label3 = MakeLabel(Panel1, QString::fromLatin1(MailAddress), 53, 127);
    MakeLink(Label3);

    PaintBox1 = new QWidget(Panel1);
    PaintBox1->setGeometry(262, 131, 11, 9);
    PaintBox1->setCursor(Qt::PointingHandCursor);

    mCvsInfo = new QPlainTextEdit(Panel1);
    mCvsInfo->setGeometry(8, 146, 265, 82);
    mCvsInfo->setReadOnly(true);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 251, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    for (QObject* Watched : {static_cast<QObject*>(ProgramIcon), static_cast<QObject*>(Label2),
                             static_cast<QObject*>(Label3), static_cast<QObject*>(PaintBox1),
                             static_cast<QObject*>(mCvsInfo), static_cast<QObject*>(OKButton)})
        Watched->installEventFilter(this);

    FormCreate();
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
    ProductName->resize(131, ProductName->heightForWidth(131));
    Version->move(Version->x(), ProductName->y() + ProductName->height() + 11);
    Version->setText(QStringLiteral("Версия: ") + Info.ProductVersion);
    Version->adjustSize();
    QtUsed->move(QtUsed->x(), Version->y() + Version->height() + 2);
    Copyright->setText(Info.LegalCopyright);
    Copyright->adjustSize();
    // Below the Qt line, at 80 or lower when a wrapped product name pushed the lines down.
    Copyright->move((Panel1->width() - Copyright->width()) / 2,
                    std::max(kCopyrightTop, QtUsed->y() + QtUsed->height() + 3));
}

void TAboutBox::SetFormHeight(int Height) {
    setFixedSize(width(), Height);
    Panel1->resize(Panel1->width(), Height - Panel1->y() - kPanelBottomMargin);
    OKButton->move(OKButton->x(), Height - kButtonBottomMargin - OKButton->height());
}

void TAboutBox::PaintBox1Click() {
    mCvsInfo->setHidden(!mCvsInfo->isHidden());
    SetFormHeight((mCvsInfo->isHidden() ? 0 : mCvsInfo->height()) + mCvsInfo->y() + mCvsInfo->x() +
                  height() - Panel1->height());
    PaintBox1->update();
}

void TAboutBox::PaintBox1Paint(QPainter& Canvas) {
    Canvas.save();
    QPen Pen = Canvas.pen();
    Pen.setWidth(1);
    Canvas.setPen(Pen);
    const bool Up = !mCvsInfo->isHidden();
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + '/'));
}

void TAboutBox::OKButtonClick() {
    close();
}

bool TAboutBox::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowDeactivate) {
        // Another window of the program became active: close. Another program: stay open.
        QWidget* Now = QApplication::activeWindow();
        if (Now && Now != this) QTimer::singleShot(0, this, [this] { close(); });
    }
    return QDialog::event(Event);
}

bool TAboutBox::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Paint:
            if (Watched == PaintBox1) {
                QPainter Canvas(PaintBox1);
                PaintBox1Paint(Canvas);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto* Mouse = static_cast<QMouseEvent*>(Event);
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
                close();
                return true;
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(Watched, Event);
}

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
