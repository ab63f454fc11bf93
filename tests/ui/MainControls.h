// The main window's controls as tests and screenshots reach them: by their object names.
#pragma once

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtGlobal>

#include "ui/uMain.h"

// The child of Parent with this object name and type; a missing one ends the program at once.
template <typename T>
T* Child(const QObject& Parent, const char* Name) {
    T* Found = Parent.findChild<T*>(QString::fromLatin1(Name));
    if (Found == nullptr) qFatal("no %s named %s", T::staticMetaObject.className(), Name);
    return Found;
}

// The controls of one main window.
struct TMainControls {
    TMainControls() = default;
    explicit TMainControls(const TfMain& W)
        : Panel2(Child<QWidget>(W, "Panel2")),
          GroupBox2(Child<QGroupBox>(W, "GroupBox2")),
          ccbPort(Child<TPortComboBox>(W, "ccbPort")),
          PngSpeedButton1(Child<QToolButton>(W, "PngSpeedButton1")),
          GroupBox1(Child<QGroupBox>(W, "GroupBox1")),
          eID(Child<QLineEdit>(W, "eID")),
          bReadID(Child<QPushButton>(W, "bReadID")),
          lVerPO(Child<QLabel>(W, "lVerPO")),
          leVerPO(Child<TVersionEdit>(W, "leVerPO")),
          vstParams(Child<TParamsView>(W, "vstParams")),
          Panel1(Child<QWidget>(W, "Panel1")),
          bReadAll(Child<QPushButton>(W, "bReadAll")),
          bWriteAll(Child<QPushButton>(W, "bWriteAll")),
          StatusBar1(Child<QLabel>(W, "StatusBar1")),
          StatusTimer(Child<QTimer>(W, "StatusTimer")),
          N3(Child<QAction>(W, "N3")),
          miSettings(Child<QAction>(W, "miSettings")),
          miEcho(Child<QAction>(W, "miEcho")),
          miTerminal(Child<QAction>(W, "miTerminal")),
          miAbout(Child<QAction>(W, "miAbout")) {}

    QWidget* Panel2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TPortComboBox* ccbPort = nullptr;
    QToolButton* PngSpeedButton1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* eID = nullptr;
    QPushButton* bReadID = nullptr;
    QLabel* lVerPO = nullptr;
    TVersionEdit* leVerPO = nullptr;
    TParamsView* vstParams = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* bReadAll = nullptr;
    QPushButton* bWriteAll = nullptr;
    QLabel* StatusBar1 = nullptr;
    QTimer* StatusTimer = nullptr;
    QAction* N3 = nullptr;
    QAction* miSettings = nullptr;
    QAction* miEcho = nullptr;
    QAction* miTerminal = nullptr;
    QAction* miAbout = nullptr;
};
