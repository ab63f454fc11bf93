// The Russian translations of Qt's own texts: the program's folder first, then Qt's, then the few
// texts they lack; the locale; the file dialogs.
#include "app/uQtTexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cstring>

namespace kv {

namespace {

const QString kQtCatalogue = QStringLiteral("qtbase");

// Adds T to List unless it failed to load or its file is in List already.
void AddLoaded(std::vector<std::unique_ptr<QTranslator>>& List, std::unique_ptr<QTranslator> T,
               bool Loaded) {
    if (!Loaded) return;
    const QString File = QFileInfo(T->filePath()).canonicalFilePath();
    const bool Known = std::any_of(List.begin(), List.end(), [&File](const auto& Other) {
        return QFileInfo(Other->filePath()).canonicalFilePath() == File;
    });
    if (!Known) List.push_back(std::move(T));
}

// One text of TMissingQtTexts: its context and source as Qt gives them, and its Russian.
struct TMissingText {
    const char* Context;
    const char* Source;
    const char* Russian;
};

// The type names of the file dialog's list (QAbstractFileIconProvider::type).
const TMissingText kMissingTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "File Folder", "Папка с файлами"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "File", "Файл"},
    {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
    {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
    {"QAbstractFileIconProvider", "Alias", "Псевдоним"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестный"},
};

// "байт" after N in Russian: 1 байт, 2 байта, 5 байт, 12 байт, 22 байта.
QString BytesWord(qint64 N) {
    const bool Teen = N % 100 >= 12 && N % 100 <= 14;
    return !Teen && N % 10 >= 2 && N % 10 <= 4 ? QStringLiteral("байта") : QStringLiteral("байт");
}

// Gives every file dialog, when it is first shown, the list model that writes sizes and dates in
// the program's locale.
class TFileDialogTexts : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && Watched->isWidgetType())
            if (auto* Dialog = qobject_cast<QFileDialog*>(Watched))
                if (Dialog->proxyModel() == nullptr) {
                    Dialog->setProxyModel(new TFileListTexts(Dialog));
                    WidenDateColumn(*Dialog);
                }
        return false;
    }

private:
    // The detail list's date column wide enough for a whole date and time.
    static void WidenDateColumn(QFileDialog& Dialog) {
        auto* View = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (View == nullptr || View->header()->count() < 4) return;
        const QString Sample =
            QLocale().toString(QDateTime(QDate(2088, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        const int Width = View->fontMetrics().horizontalAdvance(Sample) +
                          2 * View->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, View) +
                          View->fontMetrics().averageCharWidth();
        if (View->header()->sectionSize(3) < Width) View->header()->resizeSection(3, Width);
    }
};

}  // namespace

QLocale ProgramLocale() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

std::vector<std::unique_ptr<QTranslator>> QtTranslations(const QString& ProgramDir,
                                                         const QString& QtDir) {
    std::vector<std::unique_ptr<QTranslator>> List;
    for (const QString& Dir : {ProgramDir, QtDir}) {
        auto T = std::make_unique<QTranslator>();
        const bool Loaded = T->load(kQtCatalogue + QStringLiteral("_ru"), Dir);
        AddLoaded(List, std::move(T), Loaded);
    }
    return List;
}

QString TMissingQtTexts::translate(const char* Context, const char* Source, const char*,
                                   int) const {
    if (Context == nullptr || Source == nullptr) return {};
    for (const TMissingText& T : kMissingTexts)
        if (std::strcmp(T.Context, Context) == 0 && std::strcmp(T.Source, Source) == 0)
            return QString::fromUtf8(T.Russian);
    return {};
}

QString FileSizeText(qint64 Bytes) {
    if (Bytes < 0) return {};
    if (Bytes < 1024) return QStringLiteral("%1 %2").arg(Bytes).arg(BytesWord(Bytes));
    return ProgramLocale().formattedDataSize(Bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QVariant TFileListTexts::data(const QModelIndex& Index, int Role) const {
    const auto* Files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (Role == Qt::DisplayRole && Files != nullptr && Index.isValid()) {
        const QModelIndex Source = mapToSource(Index);
        if (Index.column() == 1 && !Files->isDir(Source)) return FileSizeText(Files->size(Source));
        if (Index.column() == 3) {
            const QDateTime Modified = Files->lastModified(Source);
            if (Modified.isValid()) return QLocale().toString(Modified, QLocale::ShortFormat);
        }
    }
    return QIdentityProxyModel::data(Index, Role);
}

void InstallQtTranslations() {
    QLocale::setDefault(ProgramLocale());
    auto* Missing = new TMissingQtTexts(QCoreApplication::instance());
    QCoreApplication::installTranslator(Missing);  // searched last
    std::vector<std::unique_ptr<QTranslator>> List =
        QtTranslations(QDir(QCoreApplication::applicationDirPath()).filePath("translations"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The last one installed is searched first.
    for (auto T = List.rbegin(); T != List.rend(); ++T) {
        QTranslator* Translator = T->release();
        Translator->setParent(QCoreApplication::instance());
        QCoreApplication::installTranslator(Translator);
    }
    // The system's file dialog (GTK's, Windows') speaks the system's language; Qt's own speaks
    // the program's.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::instance()->installEventFilter(
        new TFileDialogTexts(QCoreApplication::instance()));
}

}  // namespace kv
