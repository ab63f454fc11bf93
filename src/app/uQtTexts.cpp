// The Russian translations of Qt's own texts: the program's folder first, then Qt's.
#include "app/uQtTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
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
                                                         const QString& QtDir) {
    std::vector<std::unique_ptr<QTranslator>> List;
    for (const QString& Dir : {ProgramDir, QtDir}) {
        auto T = std::make_unique<QTranslator>();
        const bool Loaded = T->load(kQtCatalogue + QStringLiteral("_ru"), Dir);
        AddLoaded(List, std::move(T), Loaded);
    }
    return List;
}

void InstallQtTranslations() {
    std::vector<std::unique_ptr<QTranslator>> List =
        QtTranslations(QDir(QCoreApplication::applicationDirPath()).filePath("translations"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The last one installed is searched first.
    for (auto T = List.rbegin(); T != List.rend(); ++T) {
        QTranslator* Translator = T->release();
        Translator->setParent(QCoreApplication::instance());
        QCoreApplication::installTranslator(Translator);
    }
}

}  // namespace kv
