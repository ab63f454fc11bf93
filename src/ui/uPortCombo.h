// The window's port list.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QStyleOptionComboBox>
#include <functional>
#include <vector>

#include "platform/uPortList.h"

namespace kv {

// Lists the computer's ports with what each one is.
using TPortEnumerator = std::function<std::vector<TPortInfo>()>;

// The port list: the computer's ports as "name — description", the last few ports typed by the user
// while their paths exist, the built-in simulator, and "Другой порт…" last, which asks for a path.
// Each item keeps its port name as its data; the list is read again each time it is opened,
// keeping the current choice. The closed list is wide enough for a usual port and what it is.
class TPortComboBox : public QComboBox {
    Q_OBJECT
public:
    TPortComboBox(TPortEnumerator EnumPorts, QWidget* Parent);
    void Refill();  // keeps the current port when it is still listed, or when it has vanished
    void showPopup() override;
    QSize sizeHint() const override;  // at least the width of UsualPortText whole
    // A port and its description as the system usually tells them: "/dev/ttyUSB0 — FT232R USB
    // UART", "COM3 — USB Serial Port".
    static QString UsualPortText();
    // The closed list's text at its width: the chosen port's name with as much of its description
    // as fits; a name too long for the box elided in the middle, so that long paths that begin
    // alike (/dev/serial/by-id/usb-FTDI_…) still show how they end.
    QString ClosedText() const;

    QString CurrentPort() const;           // the port name of the chosen item
    bool SelectPort(const QString& Name);  // letter case ignored; false when not listed
    // The paths typed for "Другой порт…", newest first, at most kKeptOtherPorts: each is listed
    // while it exists, and the newest is offered when another one is asked for. A kept path
    // chosen again becomes the newest.
    QStringList OtherPorts() const { return Others; }
    // Blanks and repeats (letter case aside) dropped; listed from the next Refill.
    void SetOtherPorts(const QStringList& Paths);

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
    void KeepOtherPort(const QString& Path);  // Path the newest of Others
    QStringList Others;  // the paths typed for "Другой порт…", newest first
    int Previous = -1;   // the choice before "Другой порт…" was picked
};

// The text of "Другой порт…".
inline const QString kOtherPortItem = QStringLiteral("Другой порт…");

}  // namespace kv
