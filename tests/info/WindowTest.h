// Helpers for window tests: modal boxes closed while an action runs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

// Runs Action; every modal window it opens is closed at once, and the texts of the message boxes
// among them are returned in order.
inline QStringList CloseModalsDuring(const std::function<void()>& Action,
                                     const std::function<void(QWidget*)>& Inspect = {}) {
    QStringList Texts;
    QTimer Timer;
    Timer.setInterval(1);
    QObject::connect(&Timer, &QTimer::timeout, [&] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal) return;
        if (auto* Box = qobject_cast<QMessageBox*>(Modal)) Texts << Box->text();
        if (Inspect) Inspect(Modal);
        if (auto* Dialog = qobject_cast<QDialog*>(Modal))
            Dialog->reject();
        else
            Modal->close();
    });
    Timer.start();
    Action();
    Timer.stop();
    return Texts;
}
