// The translations of Qt's own texts: the program's folder first, then Qt's for the system.
#include "app/uQtTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <algorithm>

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

}  // namespace

std::vector<std::unique_ptr<QTranslator>> QtTranslations(const QString& ProgramDir,
                                                         const QString& QtDir,
                                                         const QLocale& Locale) {
    std::vector<std::unique_ptr<QTranslator>> List;
    auto Own = std::make_unique<QTranslator>();
    const bool OwnLoaded = Own->load(kQtCatalogue + QStringLiteral("_ru"), ProgramDir);
    AddLoaded(List, std::move(Own), OwnLoaded);
    auto System = std::make_unique<QTranslator>();
    const bool SystemLoaded = System->load(Locale, kQtCatalogue, QStringLiteral("_"), QtDir);
    AddLoaded(List, std::move(System), SystemLoaded);
    return List;
}

void InstallQtTranslations() {
    std::vector<std::unique_ptr<QTranslator>> List =
        QtTranslations(QDir(QCoreApplication::applicationDirPath()).filePath("translations"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath), QLocale::system());
    // The last one installed is searched first.
    for (auto T = List.rbegin(); T != List.rend(); ++T) {
        QTranslator* Translator = T->release();
        Translator->setParent(QCoreApplication::instance());
        QCoreApplication::installTranslator(Translator);
    }
}

}  // namespace kv
