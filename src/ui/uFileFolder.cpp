// The file dialogs' start folder, kept in the settings as the other window settings are.
#include "ui/uFileFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

#include "platform/uSettingsStore.h"

namespace kv {

namespace {

bool IsFolder(const QString& Path) {
    if (Path.isEmpty()) return false;
    const QFileInfo Info(Path);
    return Info.isAbsolute() && Info.isDir();
}

// The folder kept, as the settings hold it (the system's separators); "" when none is.
QString KeptFolder() {
    try {
        const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(false);
        if (!Key) return {};
        return QDir::fromNativeSeparators(
            QString::fromStdString(ReadStringDef(*Key, kSettingLastFolder, "")));
    } catch (...) {
        return {};
    }
}

}  // namespace

QString ChooseStartFolder(const QString& Last, const QString& Documents, const QString& Home) {
    if (IsFolder(Last)) return Last;
    if (IsFolder(Documents)) return Documents;
    return Home;
}

QString DialogStartFolder() {
    return ChooseStartFolder(KeptFolder(),
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                             QDir::homePath());
}

void RememberDialogFile(const QString& File) {
    if (File.isEmpty()) return;
    const QString Folder = QDir::toNativeSeparators(QFileInfo(File).absolutePath());
    try {
        if (const std::unique_ptr<TSettingsKey> Key = OpenSettingsKey(true))
            Key->WriteString(kSettingLastFolder, Folder.toStdString());
    } catch (...) {
        // the dialogs start where they did
    }
}

}  // namespace kv
