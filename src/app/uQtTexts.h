// Qt's own texts (standard buttons, the file dialog, the edit boxes' menu) in the user's language.
#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

class QLocale;

namespace kv {

// The translations of Qt's own texts, most wanted first: Russian from the program's own folder
// ProgramDir (the Windows zip carries it), then Qt's for the languages of Locale from Qt's folder
// QtDir. A file found twice (the two folders may be one) is taken once; missing ones are skipped.
std::vector<std::unique_ptr<QTranslator>> QtTranslations(const QString& ProgramDir,
                                                         const QString& QtDir,
                                                         const QLocale& Locale);

// Installs QtTranslations of the program's "translations" folder, Qt's translations folder and
// the system's language, the most wanted searched first; they stay until the application ends.
void InstallQtTranslations();

}  // namespace kv
