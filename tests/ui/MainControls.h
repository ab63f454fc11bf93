// The main window's controls as tests and screenshots reach them: by their object names.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtGlobal>
#include <functional>

#include "ui/uMain.h"

using namespace kv;  // the program's names

// The child of Parent with this object name and type; a missing one ends the program at once.
template <typename T>
T* Child(const QObject& Parent, const char* Name) {
    T* Found = Parent.findChild<T*>(QString::fromLatin1(Name));
    if (Found == nullptr) qFatal("no %s named %s", T::staticMetaObject.className(), Name);
    return Found;
}

// The controls of one main window, each found by its name.
struct TMainControls {
    explicit TMainControls(const TfMain& Window) : W(Window) {}

    const TfMain& W;
    QWidget* const Panel2 = Child<QWidget>(W, "Panel2");
    QGroupBox* const GroupBox2 = Child<QGroupBox>(W, "GroupBox2");
    TPortComboBox* const ccbPort = Child<TPortComboBox>(W, "ccbPort");
    QToolButton* const PngSpeedButton1 = Child<QToolButton>(W, "PngSpeedButton1");
    QGroupBox* const GroupBox1 = Child<QGroupBox>(W, "GroupBox1");
    QLineEdit* const eID = Child<QLineEdit>(W, "eID");
    QPushButton* const bReadID = Child<QPushButton>(W, "bReadID");
    QLabel* const lVerPO = Child<QLabel>(W, "lVerPO");
    TVersionEdit* const leVerPO = Child<TVersionEdit>(W, "leVerPO");
    TParamsView* const vstParams = Child<TParamsView>(W, "vstParams");
    QWidget* const Panel1 = Child<QWidget>(W, "Panel1");
    QPushButton* const bReadAll = Child<QPushButton>(W, "bReadAll");
    QPushButton* const bWriteAll = Child<QPushButton>(W, "bWriteAll");
    QPushButton* const bCancel = Child<QPushButton>(W, "bCancel");
    QLabel* const StatusBar1 = Child<QLabel>(W, "StatusBar1");
    QToolButton* const bDetails = Child<QToolButton>(W, "bDetails");
    QTimer* const StatusTimer = Child<QTimer>(W, "StatusTimer");
    QAction* const N3 = Child<QAction>(W, "N3");
    QAction* const miSettings = Child<QAction>(W, "miSettings");
    QAction* const miEcho = Child<QAction>(W, "miEcho");
    QAction* const miVerify = Child<QAction>(W, "miVerify");
    QAction* const miTerminal = Child<QAction>(W, "miTerminal");
    QAction* const miAbout = Child<QAction>(W, "miAbout");
};

// Runs Action (a click, a key) and, when it started a device command, lets the window's event
// loop run until the command's result has been shown.
inline void RunAndWait(TfMain& W, const std::function<void()>& Action) {
    QEventLoop Loop;
    QObject::connect(&W, &TfMain::CommandFinished, &Loop, &QEventLoop::quit);
    Action();
    if (W.Busy()) Loop.exec();
}

inline void ClickAndWait(TfMain& W, QAbstractButton* Button) {
    RunAndWait(W, [Button] { Button->click(); });
}
