// The main window's configuration files: "Открыть конфигурацию…" and "Сохранить конфигурацию…"
// with their dialogs, a file dropped on the window or given to the program, and their messages.
#pragma once

#include <QString>
#include <functional>

#include "device/uRows.h"

class QLineEdit;
class QMimeData;
class QWidget;

namespace kv {

class TParamsModel;

// What the files reach of the window: its table, its ID and version fields, its status line.
struct TConfigTable {
    QWidget* Parent = nullptr;  // the dialogs' parent
    TRows* Rows = nullptr;
    TParamsModel* Model = nullptr;  // shows the rows
    QLineEdit* IdField = nullptr;
    const QLineEdit* VersionField = nullptr;
    std::function<void(const QString&)> ShowStatus;   // a text for a while
    std::function<void(const QString&)> ShowFailure;  // a failure, until the next text
};

// Asks for the file to open or to save to (empty = cancelled); the file dialog when not set.
using TConfigDialog = std::function<QString()>;

class TConfigFiles {
public:
    explicit TConfigFiles(TConfigTable Table) : Table(std::move(Table)) {}

    // The file to open, asked with Dialog ("" when cancelled); the folder of the file chosen is
    // where the next file dialog starts (uFileFolder).
    QString ChooseToOpen(const TConfigDialog& Dialog) const;
    // The file's cells become edits, as if typed (only cells that can be edited); nothing is sent.
    // The whole file is read and checked before the table changes.
    void Open(const QString& Name);
    // The table as shown, with the ID and version fields, in the form of the file's extension.
    void Save(const TConfigDialog& Dialog);

    // The one local file dragged, or "".
    static QString DroppedFile(const QMimeData* Data);

private:
    // The file dialog for opening or saving, in DialogStartFolder.
    QString RunDialog(bool Save) const;

    TConfigTable Table;
};

}  // namespace kv
