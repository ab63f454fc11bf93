#include "ui/uConfigFiles.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "config/uConfigFile.h"
#include "ui/uDialogs.h"
#include "ui/uFileFolder.h"
#include "ui/uParamsModel.h"

namespace kv {

namespace {

QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

std::filesystem::path PathOf(const QString& Name) {
    return std::filesystem::path(Name.toStdU16String());
}

// The cells of the file that can be edited, each as the file gives it (the file gives both cells
// of the linked row, which a device may hold apart).
void TakeEditableCells(TRows& Rows, const std::vector<std::array<std::string, 2>>& Cells) {
    for (size_t n = 0; n < Cells.size(); ++n)
        for (int Column = 1; Column <= 2; ++Column) {
            const auto Row = static_cast<int32_t>(n);
            if (Rows.CanEdit(Row, Column))
                Rows.SetCell(Row, Column, Cells[n][static_cast<size_t>(Column - 1)], false);
        }
}

// The hose cells whose value differs between Before and Rows.
int ChangedCells(const std::vector<TRowData>& Before, const TRows& Rows) {
    int Changed = 0;
    for (size_t n = 0; n < Before.size(); ++n)
        for (size_t h = 0; h < 2; ++h) Changed += Before[n].Cur[h] != Rows.Rows[n].Cur[h];
    return Changed;
}

}  // namespace

QString TConfigFiles::RunDialog(bool Save) const {
    QFileDialog Dialog(
        Table.Parent,
        Save ? QStringLiteral("Сохранить конфигурацию") : QStringLiteral("Открыть конфигурацию"),
        DialogStartFolder());
    Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList Filters = {QStringLiteral("Таблица (*.txt)"), QStringLiteral("JSON (*.json)"),
                                 QStringLiteral("Все файлы (*)")};
    Dialog.setNameFilters(Filters);
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
                     [&Dialog, &Filters](const QString& F) {
                         const qsizetype i = Filters.indexOf(F);
                         Dialog.setDefaultSuffix(i == 0   ? QStringLiteral("txt")
                                                 : i == 1 ? QStringLiteral("json")
                                                          : QString());
                     });
    if (Dialog.exec() != QDialog::Accepted) return {};
    return Dialog.selectedFiles().value(0);
}

QString TConfigFiles::ChooseToOpen(const TConfigDialog& Dialog) const {
    QString Name = Dialog ? Dialog() : RunDialog(false);
    RememberDialogFile(Name);
    return Name;
}

void TConfigFiles::Open(const QString& Name) {
    TRows& Rows = *Table.Rows;
    TTableInput Input;
    TConfigFileError Error;
    if (!ReadConfigFile(PathOf(Name), TableRowNames(Rows), Input, Error)) {
        ShowNotice(Q(Error.TextRu));
        return;
    }
    TakeSharedCells(Rows, Input);
    const std::vector<TRowData> Before = Rows.Rows;
    TakeEditableCells(Rows, Input.Cells);
    Table.Model->Refresh();
    if (Input.IdText) Table.IdField->setText(Q(*Input.IdText));
    Table.ShowStatus(QStringLiteral("Конфигурация загружена из файла «%1» (изменено ячеек: %2)")
                         .arg(QFileInfo(Name).fileName())
                         .arg(ChangedCells(Before, Rows)));
}

void TConfigFiles::Save(const TConfigDialog& Dialog) {
    const std::string IdText = Table.IdField->text().toStdString();
    if (!IdText.empty() && !IsIdFieldNumber(IdText)) {
        Table.ShowFailure(Q(kBadIdText));
        return;
    }
    const QString Name = Dialog ? Dialog() : RunDialog(true);
    if (Name.isEmpty()) return;
    RememberDialogFile(Name);
    TConfigFileError Error;
    if (!WriteConfigFile(PathOf(Name), *Table.Rows, IdFieldNumber(IdText),
                         Table.VersionField->text().toStdString(), Error)) {
        ShowNotice(Q(Error.TextRu));
        return;
    }
    Table.ShowStatus(
        QStringLiteral("Конфигурация сохранена в файл «%1»").arg(QFileInfo(Name).fileName()));
}

QString TConfigFiles::DroppedFile(const QMimeData* Data) {
    if (Data == nullptr || !Data->hasUrls() || Data->urls().size() != 1) return {};
    const QUrl& Url = Data->urls().front();
    return Url.isLocalFile() ? Url.toLocalFile() : QString();
}

}  // namespace kv
