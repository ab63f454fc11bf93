#include "ui/uPortCombo.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStylePainter>
#include <QWheelEvent>
#include <algorithm>

#include "common/uCommonUtils.h"
#include "platform/uSettingsStore.h"
#include "sim/uSimPort.h"
#include "ui/uDialogs.h"

namespace kv {

namespace {

// One item of the list: its text and the port name it stands for.
struct TItem {
    QString Text;
    QString Port;
    bool operator==(const TItem&) const = default;
};

bool SamePort(const QString& A, const QString& B) {
    return SameText(A.toStdString(), B.toStdString());
}

}  // namespace

TPortComboBox::TPortComboBox(TPortEnumerator EnumPorts, QWidget* Parent)
    : QComboBox(Parent), EnumPorts(std::move(EnumPorts)) {
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    AskOtherPort = [](QString& Path) {
#ifdef _WIN32
        const QString Example = QStringLiteral("COM7");
#else
        const QString Example = QStringLiteral("/dev/pts/3 или /dev/serial/by-id/…");
#endif
        return QueryText(QStringLiteral("Другой порт"),
                         QStringLiteral("Введите имя или путь порта (например, %1)").arg(Example),
                         Path, false);
    };
    Refill();
    Previous = currentIndex();
    connect(this, &QComboBox::currentIndexChanged, this, &TPortComboBox::IndexChanged);
    // The whole text of the choice, however the closed list elides it.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

void TPortComboBox::Refill() {
    Refill(CurrentPort());
}

void TPortComboBox::Refill(const QString& Current) {
    std::vector<TItem> Items;
    std::vector<TPortInfo> Found;
    try {
        if (EnumPorts) Found = EnumPorts();
    } catch (const std::exception&) {
        // a failing scan lists no system port
    }
    // The typed ports that are there, newest first, after the computer's own.
    for (const QString& Path : Others) {
        const bool Listed = std::any_of(Found.begin(), Found.end(), [&Path](const TPortInfo& P) {
            return SamePort(QString::fromStdString(P.Name), Path);
        });
        if (!Listed && PortPresent(Path.toStdString())) Found.push_back({Path.toStdString(), {}});
    }
    // A chosen port that has vanished stays the choice: a command on it reports the port error.
    const std::vector<TPortInfo> Choices =
        PortChoices(std::move(Found), "", Current.toStdString(), kSimPortName);
    for (const TPortInfo& P : Choices) {
        const QString Name = QString::fromStdString(P.Name);
        Items.push_back({P.Description.empty()
                             ? Name
                             : Name + QStringLiteral(" — ") + QString::fromStdString(P.Description),
                         Name});
    }
    Items.push_back({kOtherPortItem, QString()});

    // With no current port: COM1, else a USB adapter, else the simulator (always listed).
    int Chosen =
        static_cast<int>(std::min(PreferredPort(Choices, kSimPortName), Choices.size() - 1));
    for (size_t i = 0; i < Items.size(); ++i)
        if (!Current.isEmpty() && !Items[i].Port.isEmpty() && SamePort(Items[i].Port, Current))
            Chosen = static_cast<int>(i);
    std::vector<TItem> Old;
    Old.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) Old.push_back({itemText(i), itemData(i).toString()});
    const QSignalBlocker Blocker(this);
    if (Old != Items) {
        clear();
        for (const TItem& I : Items) addItem(I.Text, I.Port);
        // The open list shows the descriptions whole, wider than the box when need be.
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 8);
    }
    setCurrentIndex(Chosen);
    Previous = Chosen;
    setToolTip(currentText());
}

QStyleOptionComboBox TPortComboBox::PaintOption() const {
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    const QRect Field =
        style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
    // The port's name first: what the system says of it goes where the name leaves room; a name
    // that does not fit keeps its beginning and its end.
    const QFontMetrics& M = fontMetrics();
    const QString Name = CurrentPort();
    if (M.horizontalAdvance(Option.currentText) > Field.width())
        Option.currentText = M.horizontalAdvance(Name) <= Field.width()
                                 ? M.elidedText(Option.currentText, Qt::ElideRight, Field.width())
                                 : M.elidedText(Name.isEmpty() ? Option.currentText : Name,
                                                Qt::ElideMiddle, Field.width());
    return Option;
}

QString TPortComboBox::UsualPortText() {
#ifdef _WIN32
    return QStringLiteral("COM10 — USB Serial Port");
#else
    return QStringLiteral("/dev/ttyUSB0 — FT232R USB UART");
#endif
}

QSize TPortComboBox::sizeHint() const {
    QSize Hint = QComboBox::sizeHint();
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    const QSize Text(fontMetrics().horizontalAdvance(UsualPortText()), fontMetrics().height());
    const QSize Usual = style()->sizeFromContents(QStyle::CT_ComboBox, &Option, Text, this);
    Hint.setWidth(std::max(Hint.width(), Usual.width()));
    return Hint;
}

QString TPortComboBox::ClosedText() const {
    return PaintOption().currentText;
}

void TPortComboBox::paintEvent(QPaintEvent*) {
    QStylePainter Painter(this);
    Painter.setPen(palette().color(QPalette::Text));
    const QStyleOptionComboBox Option = PaintOption();
    Painter.drawComplexControl(QStyle::CC_ComboBox, Option);
    Painter.drawControl(QStyle::CE_ComboBoxLabel, Option);
}

void TPortComboBox::wheelEvent(QWheelEvent* Event) {
    Event->ignore();
}

void TPortComboBox::showPopup() {
    Refill();
    QComboBox::showPopup();
}

QString TPortComboBox::CurrentPort() const {
    return currentIndex() < 0 ? QString() : itemData(currentIndex()).toString();
}

bool TPortComboBox::SelectPort(const QString& Name) {
    for (int i = 0; i < OtherItem(); ++i)
        if (SamePort(itemData(i).toString(), Name)) {
            setCurrentIndex(i);
            return true;
        }
    return false;
}

void TPortComboBox::SetOtherPorts(const QStringList& Paths) {
    Others.clear();
    for (auto P = Paths.rbegin(); P != Paths.rend(); ++P) KeepOtherPort(*P);
}

void TPortComboBox::KeepOtherPort(const QString& Path) {
    const QString P = Path.trimmed();
    if (P.isEmpty()) return;
    Others.removeIf([&P](const QString& Kept) { return SamePort(Kept, P); });
    Others.prepend(P);
    while (Others.size() > static_cast<qsizetype>(kKeptOtherPorts)) Others.removeLast();
}

void TPortComboBox::IndexChanged(int Index) {
    if (Index < 0) return;
    if (Index != OtherItem()) {
        Previous = Index;
        const QString Port = itemData(Index).toString();
        if (std::any_of(Others.begin(), Others.end(),
                        [&Port](const QString& Kept) { return SamePort(Kept, Port); }))
            KeepOtherPort(Port);
        emit PortChanged();
        return;
    }
    QString Path = Others.isEmpty() ? QString() : Others.front();
    const bool Typed = AskOtherPort && AskOtherPort(Path) && !Path.trimmed().isEmpty();
    if (!Typed) {  // cancelled: the previous choice stays
        const QSignalBlocker Blocker(this);
        setCurrentIndex(Previous);
        setToolTip(currentText());
        return;
    }
    KeepOtherPort(Path);
    // The typed port is the choice now, listed even when its path is not there (yet).
    Refill(Others.front());
    emit PortChanged();
}

}  // namespace kv
