// The window's port list.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStyleOptionComboBox>
#include <functional>
#include <vector>

#include "platform/uPortList.h"

namespace kv {

// Lists the computer's ports with what each one is.
using TPortEnumerator = std::function<std::vector<TPortInfo>()>;

// The port list: the computer's ports as "name — description", a port typed by the user while its
// path exists, the built-in simulator, and "Другой порт…" last, which asks for a path. Each item
// keeps its port name as its data; the list is read again each time it is opened, keeping the
// current choice.
class TPortComboBox : public QComboBox {
    Q_OBJECT
public:
    TPortComboBox(TPortEnumerator EnumPorts, QWidget* Parent);
    void Refill();  // keeps the current port when it is still listed, or when it has vanished
    void showPopup() override;
    // The closed list's text at its width: the chosen port's name with as much of its description
    // as fits; a name too long for the box elided in the middle, so that long paths that begin
    // alike (/dev/serial/by-id/usb-FTDI_…) still show how they end.
    QString ClosedText() const;

    QString CurrentPort() const;           // the port name of the chosen item
    bool SelectPort(const QString& Name);  // letter case ignored; false when not listed
    QString OtherPort() const { return Other; }
    void SetOtherPort(const QString& Path);  // listed from the next Refill while it exists

    // Asks for the path of another port (true when confirmed); the program's input box unless
    // replaced (tests).
    std::function<bool(QString& Path)> AskOtherPort;

signals:
    void PortChanged();  // a port (never "Другой порт…") became the choice

protected:
    void paintEvent(QPaintEvent* Event) override;
    // The wheel over the closed list changes nothing (it would change the port unseen); the
    // window gets it instead.
    void wheelEvent(QWheelEvent* Event) override;

private:
    void Refill(const QString& Current);  // Current the choice afterwards
    void IndexChanged(int Index);
    int OtherItem() const { return count() - 1; }
    QStyleOptionComboBox PaintOption() const;  // the closed list's look, its text elided

    TPortEnumerator EnumPorts;
    QString Other;      // the path typed for "Другой порт…"
    int Previous = -1;  // the choice before "Другой порт…" was picked
};

// The text of "Другой порт…".
inline const QString kOtherPortItem = QStringLiteral("Другой порт…");

}  // namespace kv
