#include "ui/uGuide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

QString InstalledGuideFile() {
    const QDir Program(QCoreApplication::applicationDirPath());
    const QString Beside = Program.filePath(QStringLiteral("guide/guide.md"));
    if (QFileInfo::exists(Beside)) return Beside;
    return QDir::cleanPath(Program.filePath(QStringLiteral("../share/kvset540/guide/guide.md")));
}

TfGuide::TfGuide(const QString& File, QWidget* Owner) : QWidget(Owner, Qt::Window) {
    setObjectName(QStringLiteral("fGuide"));
    setWindowTitle(QStringLiteral("Руководство пользователя"));
    resize(760, 640);

    bText = new QTextBrowser(this);
    bText->setObjectName(QStringLiteral("bText"));
    bText->setOpenExternalLinks(true);
    bText->document()->setDocumentMargin(12);
    // The pictures' paths are relative to the guide's own folder.
    bText->setSource(QUrl::fromLocalFile(QFileInfo(File).absoluteFilePath()),
                     QTextDocument::MarkdownResource);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(bText);
}

void TfGuide::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

}  // namespace kv
