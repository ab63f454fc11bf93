// Qt's own texts (standard buttons, the file dialog, the edit boxes' menu) in Russian, as the
// program's own, whatever the system's language.
#pragma once

#include <QIdentityProxyModel>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

namespace kv {

// The locale of the program's texts: Russian (Russia).
QLocale ProgramLocale();

// The Russian translations of Qt's own texts, most wanted first: from the program's own folder
// ProgramDir (the Windows zip carries it), then from Qt's folder QtDir (Debian's
// qt6-translations-l10n). A file found twice (the two folders may be one) is taken once; missing
// ones are skipped.
std::vector<std::unique_ptr<QTranslator>> QtTranslations(const QString& ProgramDir,
                                                         const QString& QtDir);

// The Russian of Qt's own texts that Qt's Russian translations lack: what the file dialog's list
// calls a folder, a drive, a link ("Folder" of QAbstractFileIconProvider, which qtbase_ru of
// Qt 6.4 does not have). Searched after Qt's translations, so that theirs win where they have one.
class TMissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* Context, const char* Source, const char* Disambiguation,
                      int N) const override;
    bool isEmpty() const override { return false; }
};

// The size of a file as the file dialog's list shows it: "1 байт", "5 байт", "22 байта",
// "1,5 кБ", "12,3 МБ".
QString FileSizeText(qint64 Bytes);

// A file dialog's list of files with the sizes and dates in the program's locale: Qt's file model
// writes them in the system's ("4 Jan 2027 11:18:07" on an English system), whatever the default
// locale says.
class TFileListTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& Index, int Role) const override;
};

// Installs QtTranslations of the program's "translations" folder and Qt's translations folder,
// the most wanted searched first, then TMissingQtTexts; makes ProgramLocale the default locale;
// and makes every file dialog the program opens Qt's own (the system's dialog speaks the
// system's language) with TFileListTexts as its list's model. All stay until the application
// ends.
void InstallQtTranslations();

}  // namespace kv
