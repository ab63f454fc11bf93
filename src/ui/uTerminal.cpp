#include "ui/uTerminal.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/uFileReplace.h"
#include "platform/uSettingsStore.h"
#include "protocol/uFrameExplain.h"
#include "ui/uDialogs.h"
#include "ui/uFileFolder.h"
#include "ui/uLogView.h"

namespace kv {

TfTerm* fTerm = nullptr;

// The memo as the log's line list: every line goes to the end of the text.
class TfTerm::TMemoLines : public TLogLines {
public:
    explicit TMemoLines(TLogView*& View) : View(View) {}
    void Add(const std::string& Line) override { View->AddLine(Line); }

private:
    TLogView*& View;
};

namespace {

bool ReadExplainSetting() {
    try {
        const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(false);
        return Key && ReadBoolDef(*Key, kSettingExplain, false);
    } catch (...) {
        return false;
    }
}

void WriteExplainSetting(bool On) {
    try {
        if (const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(true))
            Key->WriteDword(kSettingExplain, On ? 1U : 0U);
    } catch (...) {
        // the choice holds for this run
    }
}

// Gives the heap's free pages back to the system. The C library keeps what is freed for later
// use, so without this a cleared log of millions of lines would stay resident; where it has no
// such call (Windows, other C libraries) its own heap decides.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// A file name as the system's calls take it: UTF-16 on Windows, QFile's encoding elsewhere.
std::filesystem::path SystemPath(const QString& Name) {
#ifdef _WIN32
    return std::filesystem::path(Name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(Name).toStdString());
#endif
}

}  // namespace

// A top-level window of no parent: an owned one is kept in front of its owner (by X11 window
// managers for its transient parent, by Windows for any owned window) and covers the table.
TfTerm::TfTerm(QWidget* Owner)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint),
      MemoLines(std::make_unique<TMemoLines>(mLog)),
      Owner(Owner) {
    setAttribute(Qt::WA_QuitOnClose, false);  // the program ends with the main window
    setObjectName("fTerm");
    setWindowTitle(QStringLiteral("Терминал"));
    setFont(ProgramFont());
    resize(426, 286);

    mLog = new TLogView(this);
    mLog->setObjectName("mLog");
    mLog->setContextMenuPolicy(Qt::CustomContextMenu);
    Explain = ExplainLogLine;
    mLog->Explain = [this](std::string_view Line, std::string_view Request) {
        return Explain ? Explain(Line, Request) : std::string();
    };
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(mLog);

    PopupMenu1 = new QMenu(this);
    miCopy = PopupMenu1->addAction(QStringLiteral("Копировать"), this, &TfTerm::miCopyClick);
    miSave =
        PopupMenu1->addAction(QStringLiteral("Сохранить в файл..."), this, &TfTerm::miSaveClick);
    miSaveExplained = PopupMenu1->addAction(QStringLiteral("Сохранить с расшифровкой…"), this,
                                            &TfTerm::miSaveExplainedClick);
    miSaveExplained->setObjectName("miSaveExplained");
    PopupMenu1->addSeparator();
    miSel = PopupMenu1->addAction(QStringLiteral("Выделить все"), this, &TfTerm::miSelClick);
    miExplain = PopupMenu1->addAction(QStringLiteral("Расшифровка"), this, &TfTerm::miExplainClick);
    miExplain->setObjectName("miExplain");
    miExplain->setCheckable(true);
    miExplain->setChecked(ReadExplainSetting());
    mLog->SetShowExplanations(miExplain->isChecked());
    PopupMenu1->addSeparator();
    miClear = PopupMenu1->addAction(QStringLiteral("Очистить"), this, &TfTerm::miClearClick);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfTerm::PopupMenu1Popup);
    connect(mLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { PopupMenu1->popup(mLog->viewport()->mapToGlobal(At)); });
}

TfTerm::~TfTerm() = default;

TLogLines& TfTerm::Lines() {
    return *MemoLines;
}

int TfTerm::LineCount() const {
    return int(mLog->LineCount());
}

void TfTerm::PopupMenu1Popup() {
    miCopy->setEnabled(mLog->HasSelection());
    miSave->setEnabled(mLog->LineCount() > 0);
    miSaveExplained->setEnabled(miSave->isEnabled());
    miSel->setEnabled(miSave->isEnabled());
    miClear->setEnabled(miSave->isEnabled());
}

void TfTerm::miCopyClick() {
    mLog->copy();
}

QString LogHeaderText(const TLogSession& Session, const QDateTime& At) {
    const auto Known = [](const QString& Text) {
        return Text.trimmed().isEmpty() ? QStringLiteral("—") : Text.trimmed();
    };
    const QString Crlf = QStringLiteral("\r\n");
    return QStringLiteral("Журнал обмена Kvset540 ") + QStringLiteral(KV_VERSION) +
           QStringLiteral(", сохранен ") + At.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
           Crlf + QStringLiteral("Порт: ") + Known(Session.Port) + Crlf +
           QStringLiteral("ID-номер: ") + Known(Session.ID) + Crlf + Crlf;
}

QString TfTerm::RunSaveDialog() {
    QFileDialog Dialog(this);
    Dialog.setDirectory(DialogStartFolder());
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);  // the folder must exist; overwriting is confirmed
    Dialog.setNameFilter(QStringLiteral("Файлы логов (*.txt)"));
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (Dialog.exec() != QDialog::Accepted) return QString();
    return Dialog.selectedFiles().value(0);
}

bool TfTerm::SaveToFile(const QString& FileName, bool Explained, QString& Error) const {
    // The header, then every line followed by CR LF, as UTF-8; wrapping on the screen adds
    // nothing. With the explanations, each of their lines follows its log line. Written in chunks
    // to a new file, which replaces the old one only once it is complete.
    const auto Write = [&](TFileSink& Out) {
        std::string Chunk;
        if (Session) Chunk = LogHeaderText(Session(), QDateTime::currentDateTime()).toStdString();
        const size_t Count = mLog->LineCount();
        TRequestTracker Requests;
        for (size_t I = 0; I < Count; ++I) {
            const std::string_view Line = mLog->Line(I);
            Chunk += Line;
            Chunk += "\r\n";
            if (Explained && Explain && !Line.empty()) {
                const std::string Said = Explain(Line, Requests.Latest());
                for (const std::string_view Piece : TLogView::TextLines(Said)) {
                    Chunk += Piece;
                    Chunk += "\r\n";
                }
            }
            Requests.See(Line);
            if (Chunk.size() >= (size_t(1) << 16)) {
                if (!Out.Write(Chunk)) return false;
                Chunk.clear();
            }
        }
        return Out.Write(Chunk);
    };
    TFileReplaceError Failure;
    if (SaveWholeFile(SystemPath(FileName), Write, Failure)) return true;
    Error = QString::fromStdString(Failure.Reason);
    return false;
}

void TfTerm::Save(bool Explained) {
    const QString FileName = SaveDialog1 ? SaveDialog1() : RunSaveDialog();
    if (FileName.isEmpty()) return;
    RememberDialogFile(FileName);
    QString Error;
    if (!SaveToFile(FileName, Explained, Error))
        ShowNotice(QStringLiteral("Не удалось сохранить лог в файл:\r\n") + Error);
}

void TfTerm::miSaveClick() {
    Save(false);
}

void TfTerm::miSaveExplainedClick() {
    Save(true);
}

void TfTerm::miExplainClick() {
    mLog->SetShowExplanations(miExplain->isChecked());
    WriteExplainSetting(miExplain->isChecked());
}

void TfTerm::miSelClick() {
    mLog->selectAll();
}

void TfTerm::miClearClick() {
    mLog->clear();
    ReturnFreedMemory();
}

void TfTerm::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    hide();
}

void TfTerm::showEvent(QShowEvent* Event) {
    if (!Placed) {
        Placed = true;
        PlaceBesideOwner();
    }
    QWidget::showEvent(Event);
}

void TfTerm::PlaceBesideOwner() {
    if (Owner == nullptr) return;
    QWidget* Main = Owner->window();
    const QScreen* Screen = Main->screen() != nullptr ? Main->screen() : screen();
    if (Screen == nullptr) return;
    // Not framed yet: the owner's frame, a window of the same kind, stands for the terminal's.
    // The client's place is set, which holds whether the system knows the frame by now or not.
    const QRect Outer = Main->frameGeometry();
    const QSize Frame = Outer.size() - Main->geometry().size();
    const QPoint Inset = Main->geometry().topLeft() - Outer.topLeft();
    const TWindowPlace P =
        PlaceBeside(Outer, size(), Frame, Screen->availableGeometry(), kLeastBesideWidth);
    setGeometry(QRect(P.FrameTopLeft + Inset, P.Client));
}

TWindowPlace PlaceBeside(const QRect& Owner, QSize Client, QSize Frame, const QRect& Available,
                         int LeastWidth) {
    const QSize Room = (Available.size() - Frame).expandedTo(QSize(1, 1));
    Client = Client.boundedTo(Room);
    // The top at the owner's, the whole height on the area.
    const auto Top = [&](int Height) {
        const int Lowest = Available.bottom() + 1 - (Height + Frame.height());
        return std::max(Available.top(), std::min(Owner.top(), Lowest));
    };
    const int Width = Client.width() + Frame.width();
    const int RightRoom = Available.right() - Owner.right();
    const int LeftRoom = Owner.left() - Available.left();
    if (RightRoom >= Width) return {Client, QPoint(Owner.right() + 1, Top(Client.height()))};
    if (LeftRoom >= Width) return {Client, QPoint(Owner.left() - Width, Top(Client.height()))};
    const bool Right = RightRoom >= LeftRoom;
    const int SideRoom = std::max(RightRoom, LeftRoom);
    if (SideRoom - Frame.width() >= LeastWidth) {
        const QSize Narrow(
            SideRoom - Frame.width(),
            std::min(Room.height(), std::max(Client.height(), Owner.height() - Frame.height())));
        const int X = Right ? Owner.right() + 1 : Owner.left() - SideRoom;
        return {Narrow, QPoint(X, Top(Narrow.height()))};
    }
    const int X = Right ? Available.right() + 1 - Width : Available.left();
    return {Client, QPoint(X, Top(Client.height()))};
}

}  // namespace kv
