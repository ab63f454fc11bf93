// "Файл → История устройства…": the configurations kept for one device, newest first, each with
// what changed against the one before; one can be opened into the table or saved as a file. The
// simulator's configurations under the same ID are among them, marked "симулятор".
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "history/uHistory.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kv {

class THistoryDialog : public QDialog {
    Q_OBJECT
public:
    THistoryDialog(const THistory& History, uint32_t ID, QWidget* Parent = nullptr);

    // The entries listed, newest first.
    const std::vector<THistoryEntry>& Entries() const { return Listed; }
    QTreeWidget* List() const { return lvEntries; }
    // Asks for the file to save an entry to (empty = cancelled); a file dialog unless replaced
    // (tests), starting where the window's file dialogs start (DialogStartFolder).
    std::function<QString()> SaveDialog1;

    void bOpenClick();  // the entry chosen goes into the table (OpenRequested), the dialog closes
    void bSaveClick();  // the entry chosen, in the form of the file's extension

signals:
    // The entry's file, to open as "Открыть конфигурацию…" opens a file.
    void OpenRequested(const QString& Path);

private:
    void SelectionChanged();
    // The entry chosen, when it could be read; else null (and the buttons are off).
    const THistoryEntry* Chosen() const;

    std::vector<THistoryEntry> Listed;
    std::vector<bool> Valid;  // each entry's file reads as an entry
    QLabel* lDevice = nullptr;
    QTreeWidget* lvEntries = nullptr;
    QPushButton* bOpen = nullptr;
    QPushButton* bSave = nullptr;
};

}  // namespace kv
