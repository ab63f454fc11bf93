// The program's own input box and message boxes, all captioned alike.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>

class QFontMetrics;

class QDialog;

namespace kv {

// The caption of every message box: captured once at start-up from the executable's name.
extern QString DialogCaption;
void InitDialogCaption(const QString& ExecutablePath);       // once, before the main window exists
QString TitleFromExecutable(const QString& ExecutablePath);  // "MYTOOL.EXE" -> "Mytool"

// Rounds a * b / c to the nearest integer as the Win32 MulDiv does (-1 when c is 0).
int MulDiv(int a, int b, int c);

struct TCharSize {
    int X;
    int Y;
};
TCharSize AverageCharSize(const QFontMetrics& Metrics);

// The program's font: Tahoma 8 pt where installed, else the system's sans-serif at 8 pt.
QFont ProgramFont();

// The input box's layout from its dialog units, the prompt's wrapped height and the edit box's
// height (all in pixels).
struct TQueryTextLayout {
    int ClientWidth;
    int ClientHeight;
    QRect Label;  // width = the wrapping width
    QRect Edit;
    QRect Ok;
    QRect Cancel;
};
TQueryTextLayout QueryTextLayout(TCharSize Units, int LabelHeight, int EditHeight);
inline constexpr int kQueryTextMaxLength = 255;

// Asks for one line of text; true when confirmed with "OK" (Value then holds the text).
bool QueryText(const QString& Caption, const QString& Prompt, QString& Value, bool Masked);
// A message box with DialogCaption; the buttons are made in the order of their flags and take
// the captions in turn (surplus captions are ignored); Default, when given, is the button that
// Enter presses. Returns the pressed StandardButton.
int ShowCaptionedMessage(const QString& Text, QMessageBox::Icon Kind,
                         QMessageBox::StandardButtons Buttons, const QStringList& Captions,
                         QMessageBox::StandardButton Default = QMessageBox::NoButton);
void ShowNotice(const QString& Text);
// Where a window goes on a screen's available area: its client size Client, its frame adding
// Frame (the frame's size less the client's), centred, made smaller where the area is too small
// (never below Least), and its frame's top left never above or left of the area's, so that its
// title bar stays on the screen (a small screen at 200 % scale).
struct TWindowPlace {
    QSize Client;
    QPoint FrameTopLeft;
    bool operator==(const TWindowPlace&) const = default;
};
TWindowPlace PlaceWindow(QSize Client, QSize Frame, const QRect& Available, QSize Least);

// A text shown whole, to be read and copied ("Копировать", "Закрыть"); a window of its own over
// Owner, which owns it until it is closed.
QDialog* ShowTextBox(QWidget* Owner, const QString& Text);

}  // namespace kv
