#include "ui/uTerminal.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "ui/uDialogs.h"

namespace kv {

TfTerm* fTerm = nullptr;

// The memo as the log's line list: every line goes to the end of the text.
class TfTerm::TMemoLines : public TLogLines {
public:
    explicit TMemoLines(TfTerm& Term) : Term(Term) {}
    void Add(const std::string& Line) override { Term.AddLine(QString::fromStdString(Line)); }

private:
    TfTerm& Term;
};

// Owned by the main window and kept in front of it: of the window types only a dialog is kept
// above its owner by X11 window managers (Windows keeps any owned window in front).
TfTerm::TfTerm(QWidget* Owner)
    : QWidget(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      MemoLines(std::make_unique<TMemoLines>(*this)) {
    setObjectName("fTerm");
    setWindowTitle(QStringLiteral("Терминал"));
    setFont(ProgramFont());
    resize(426, 286);

    mLog = new QPlainTextEdit(this);
    mLog->setObjectName("mLog");
    mLog->setReadOnly(true);
    mLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mLog->setUndoRedoEnabled(false);  // the log only grows: no undo history to keep
    mLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(mLog);

    PopupMenu1 = new QMenu(this);
    miCopy = PopupMenu1->addAction(QStringLiteral("Копировать"), this, &TfTerm::miCopyClick);
    miSave =
        PopupMenu1->addAction(QStringLiteral("Сохранить в файл..."), this, &TfTerm::miSaveClick);
    PopupMenu1->addSeparator();
    miSel = PopupMenu1->addAction(QStringLiteral("Выделить все"), this, &TfTerm::miSelClick);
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

void TfTerm::AddLine(const QString& Line) {
    // The caret goes to the end and the line is inserted there: a selection gives way to the
    // caret and the memo scrolls to the newest line. One block per line, so the cost of a line
    // does not depend on the length of the log.
    QTextCursor Cursor(mLog->document());
    Cursor.movePosition(QTextCursor::End);
    if (Count > 0) Cursor.insertBlock();
    Cursor.insertText(Line);
    ++Count;
    mLog->setTextCursor(Cursor);
    mLog->ensureCursorVisible();
    // A last line only partly visible (fonts whose height does not divide the view's) is
    // scrolled into full view as well.
    QScrollBar* Bar = mLog->verticalScrollBar();
    Bar->setValue(Bar->maximum());
}

void TfTerm::PopupMenu1Popup() {
    miCopy->setEnabled(mLog->textCursor().hasSelection());
    miSave->setEnabled(Count > 0);
    miSel->setEnabled(miSave->isEnabled());
    miClear->setEnabled(miSave->isEnabled());
}

void TfTerm::miCopyClick() {
    const QString Text = mLog->textCursor().selection().toPlainText();
    if (Text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(Text);
}

QString TfTerm::RunSaveDialog() {
    QFileDialog Dialog(this);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);  // the folder must exist; overwriting is confirmed
    Dialog.setNameFilter(QStringLiteral("Файлы логов (*.txt)"));
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (Dialog.exec() != QDialog::Accepted) return QString();
    return Dialog.selectedFiles().value(0);
}

bool TfTerm::SaveToFile(const QString& FileName, QString& Error) const {
    // Every line followed by CR LF, as UTF-8; wrapping on the screen adds nothing.
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Error = File.errorString();
        return false;
    }
    QByteArray Chunk;
    for (QTextBlock Block = mLog->document()->begin(); Count > 0 && Block.isValid();
         Block = Block.next()) {
        Chunk += Block.text().toUtf8();
        Chunk += "\r\n";
        if (Chunk.size() >= (1 << 16)) {
            if (File.write(Chunk) != Chunk.size()) {
                Error = File.errorString();
                return false;
            }
            Chunk.clear();
        }
    }
    if (!Chunk.isEmpty() && File.write(Chunk) != Chunk.size()) {
        Error = File.errorString();
        return false;
    }
    if (!File.flush()) {
        Error = File.errorString();
        return false;
    }
    File.close();
    if (File.error() != QFileDevice::NoError) {
        Error = File.errorString();
        return false;
    }
    return true;
}

void TfTerm::miSaveClick() {
    const QString FileName = SaveDialog1 ? SaveDialog1() : RunSaveDialog();
    if (FileName.isEmpty()) return;
    QString Error;
    if (!SaveToFile(FileName, Error))
        ShowNotice(QStringLiteral("Не удалось сохранить лог в файл:\r\n") + Error);
}

void TfTerm::miSelClick() {
    mLog->selectAll();
}

void TfTerm::miClearClick() {
    mLog->clear();
    mLog->setUndoRedoEnabled(false);
    Count = 0;
}

void TfTerm::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    hide();
}

void TfTerm::showEvent(QShowEvent* Event) {
    if (!Placed) {
        Placed = true;
        if (QWidget* Owner = parentWidget()) {
            const QRect Area = Owner->window()->frameGeometry();
            move(Area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
    }
    QWidget::showEvent(Event);
}

}  // namespace kv
