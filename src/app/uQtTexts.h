// Qt's own texts (standard buttons, the file dialog, the edit boxes' menu) in Russian, as the
// program's own, whatever the system's language.
#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

namespace kv {

// The Russian translations of Qt's own texts, most wanted first: from the program's own folder
// ProgramDir (the Windows zip carries it), then from Qt's folder QtDir (Debian's
// qt6-translations-l10n). A file found twice (the two folders may be one) is taken once; missing
// ones are skipped.
std::vector<std::unique_ptr<QTranslator>> QtTranslations(const QString& ProgramDir,
                                                         const QString& QtDir);

// Installs QtTranslations of the program's "translations" folder and Qt's translations folder,
// the most wanted searched first; they stay until the application ends.
void InstallQtTranslations();

}  // namespace kv
