// The program's own input box and message boxes, all captioned alike.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QFontMetrics;

// The caption of every message box: captured once at start-up from the executable's name.
extern QString DialogCaption;
void InitDialogCaption(const QString& ExecutablePath);  // once, before the main window exists
QString TitleFromExecutable(const QString& ExecutablePath);  // "MYTOOL.EXE" -> "Mytool"

// Rounds a * b / c to the nearest integer as the Win32 MulDiv does (-1 when c is 0).
int MulDiv(int a, int b, int c);

struct TCharSize {
    int X;
    int Y;
};
TCharSize AverageCharSize(const QFontMetrics& Metrics);

bool QueryText(const QString& Caption, const QString& Prompt, QString& Value, bool Masked);
int ShowCaptionedMessage(const QString& Text, QMessageBox::Icon Kind,
                         QMessageBox::StandardButtons Buttons, const QStringList& Captions);
void ShowNotice(const QString& Text);
