// The history dialog: a list over the device's entry files, read when the dialog opens.
#include "ui/uHistoryDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/uConfigFile.h"
#include "device/uRows.h"
#include "ui/uDialogs.h"
#include "ui/uFileFolder.h"

namespace kv {

namespace {

QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

}  // namespace

THistoryDialog::THistoryDialog(const THistory& History, uint32_t ID, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("fHistory"));
    setWindowTitle(QStringLiteral("История устройства %1").arg(Q(IdFieldText(ID))));
    auto* Layout = new QVBoxLayout(this);
    lDevice = new QLabel(this);
    lDevice->setObjectName(QStringLiteral("lDevice"));
    lDevice->setWordWrap(true);  // a long count wraps rather than widen the dialog
    Layout->addWidget(lDevice);
    lvEntries = new QTreeWidget(this);
    lvEntries->setObjectName(QStringLiteral("lvEntries"));
    lvEntries->setRootIsDecorated(false);
    lvEntries->setAlternatingRowColors(true);
    lvEntries->setWordWrap(true);
    lvEntries->setHeaderLabels(
        {QStringLiteral("Время"), QStringLiteral("Что"), QStringLiteral("Изменения")});
    lvEntries->header()->setStretchLastSection(true);
    Layout->addWidget(lvEntries, 1);

    // Oldest first on disk; what changed is against the next older entry of the same folder that
    // could be read. The simulator's entries under the ID are listed too, each marked as its.
    const std::vector<THistoryListed> Oldest = History.ReviewAll(ID);
    std::vector<QStringList> Rows;
    size_t Simulated = 0;
    for (const THistoryListed& L : Oldest) {
        QString Changes;
        if (!L.Read) {
            Changes = Q(L.Error);
        } else if (L.First) {
            Changes = QStringLiteral("первая запись");
        } else {
            QStringList Texts;
            for (const std::string& C : L.Changes) Texts << Q(C);
            Changes =
                Texts.isEmpty() ? QStringLiteral("без изменений") : Texts.join(QLatin1Char('\n'));
        }
        Rows.push_back({Q(HistoryTimeText(L.Entry.TimeMs)), Q(HistoryWhatText(L.Entry)), Changes});
        Valid.push_back(L.Read);
        Simulated += L.Entry.Device.Source == THistorySource::hsSimulator ? 1 : 0;
    }
    for (auto It = Oldest.rbegin(); It != Oldest.rend(); ++It) Listed.push_back(It->Entry);
    std::reverse(Rows.begin(), Rows.end());
    std::reverse(Valid.begin(), Valid.end());
    for (const QStringList& R : Rows) {
        auto* Item = new QTreeWidgetItem(lvEntries, R);
        Item->setToolTip(2, R.value(2));
    }
    if (Listed.empty())
        lDevice->setText(QStringLiteral("Для устройства %1 записей нет: они появляются после "
                                        "«Считать все» и «Записать все».")
                             .arg(Q(IdFieldText(ID))));
    else if (Simulated == 0)
        lDevice->setText(QStringLiteral("Устройство %1, записей: %2 (хранятся последние %3)")
                             .arg(Q(IdFieldText(ID)))
                             .arg(Listed.size())
                             .arg(kHistoryLimit));
    else
        lDevice->setText(QStringLiteral("Устройство %1, записей: %2, из них симулятора: %3 (у "
                                        "устройства и у симулятора хранятся последние %4)")
                             .arg(Q(IdFieldText(ID)))
                             .arg(Listed.size())
                             .arg(Simulated)
                             .arg(kHistoryLimit));
    for (int c = 0; c < 2; ++c) lvEntries->resizeColumnToContents(c);

    auto* Buttons = new QDialogButtonBox(this);
    bOpen = Buttons->addButton(QStringLiteral("&Открыть в таблице"), QDialogButtonBox::ActionRole);
    bOpen->setObjectName(QStringLiteral("bOpen"));
    bSave = Buttons->addButton(QStringLiteral("&Сохранить в файл…"), QDialogButtonBox::ActionRole);
    bSave->setObjectName(QStringLiteral("bSave"));
    QPushButton* bClose =
        Buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    bClose->setObjectName(QStringLiteral("bClose"));
    Layout->addWidget(Buttons);
    connect(bOpen, &QPushButton::clicked, this, &THistoryDialog::bOpenClick);
    connect(bSave, &QPushButton::clicked, this, &THistoryDialog::bSaveClick);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvEntries, &QTreeWidget::itemSelectionChanged, this, &THistoryDialog::SelectionChanged);
    connect(lvEntries, &QTreeWidget::itemDoubleClicked, this, &THistoryDialog::bOpenClick);
    if (lvEntries->topLevelItemCount() > 0) lvEntries->setCurrentItem(lvEntries->topLevelItem(0));
    SelectionChanged();
    resize(640, 360);
    AddLatinAccessKeys(this);  // its buttons' keys on either keyboard layout
}

const THistoryEntry* THistoryDialog::Chosen() const {
    const int Row = lvEntries->indexOfTopLevelItem(lvEntries->currentItem());
    // indexOfTopLevelItem gives -1 when there is no current item. A row whose file could not be
    // read also gives null, which is why the click handlers check again: a double click reaches
    // bOpenClick even when the button is off.
    if (Row < 0 || static_cast<size_t>(Row) >= Listed.size() || !Valid[static_cast<size_t>(Row)])
        return nullptr;
    return &Listed[static_cast<size_t>(Row)];
}

void THistoryDialog::SelectionChanged() {
    const bool Any = Chosen() != nullptr;
    bOpen->setEnabled(Any);
    bSave->setEnabled(Any);
}

void THistoryDialog::bOpenClick() {
    const THistoryEntry* E = Chosen();
    if (E == nullptr) return;
    // The path is copied before accept(), so the signal carries its own string; receivers run
    // after the dialog has been hidden with the result Accepted.
    const QString Path = QString::fromStdU16String(E->Path.u16string());
    accept();
    emit OpenRequested(Path);
}

void THistoryDialog::bSaveClick() {
    const THistoryEntry* E = Chosen();
    if (E == nullptr) return;
    const QString Name =
        SaveDialog1 ? SaveDialog1()
                    : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить конфигурацию"),
                                                   DialogStartFolder(),
                                                   QStringLiteral("Таблица (*.txt);;JSON (*.json);;"
                                                                  "Все файлы (*)"));
    if (Name.isEmpty()) return;
    RememberDialogFile(Name);
    THistoryTable Table;
    std::string Error;
    if (!ReadHistoryEntry(E->Path, Table, Error)) {
        ShowNotice(Q(Error));
        return;
    }
    TDev Dev(nullptr);
    TRows Rows(Dev);
    HistoryTableInto(Table, Rows);
    TConfigFileError Failure;
    if (!WriteConfigFile(std::filesystem::path(Name.toStdU16String()), Rows, Table.ID,
                         Table.Version, Failure))
        ShowNotice(Q(Failure.TextRu));
}

}  // namespace kv
