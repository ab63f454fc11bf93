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

// The caption of every message box: captured once at start-up, the application's title then.
extern QString DialogCaption;
void InitDialogCaption(const QString& ExecutablePath);       // once, before the main window exists
QString TitleFromExecutable(const QString& ExecutablePath);  // "MYTOOL.EXE" -> "Mytool"
// The application's title: the name the program gives itself (its Russian name), set before
// start-up; while none is set (or an empty one), the title of the executable's name.
void SetApplicationTitle(const QString& Title);
QString ApplicationTitle(const QString& ExecutablePath);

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
// Wider than its dialog units make it when the title needs MinClientWidth: the prompt and the
// edit box take the extra width, the buttons stay centred under them.
TQueryTextLayout QueryTextLayout(TCharSize Units, int LabelHeight, int EditHeight,
                                 int MinClientWidth = 0);
inline constexpr int kQueryTextMaxLength = 255;
// The client width a window needs for a window manager to show Caption whole in its title bar:
// the caption in the title font made bold (as title bars draw it), with room for the window's
// icon and three buttons beside it.
int CaptionClientWidth(const QString& Caption);

// Asks for one line of text; true when confirmed with "OK" (Value then holds the text). The box
// is wide enough for its caption to show whole in the title bar.
bool QueryText(const QString& Caption, const QString& Prompt, QString& Value, bool Masked);
// A message box with DialogCaption; the buttons are made in the order of their flags and take
// the captions in turn (surplus captions are ignored; a caption's "&" marks its access key, which
// answers on either keyboard layout); Default, when given, is the button that Enter presses.
// Returns the pressed StandardButton.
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

// Access keys on either keyboard layout. A Cyrillic letter and the Latin key on the same place of
// the keyboard (the Russian ЙЦУКЕН and the US QWERTY layouts: В and D, С and C, Ж and ;), both
// ways; none (0 or a null character) for a character off the table.
Qt::Key LatinKeyOf(QChar Cyrillic);  // either case: 'в' and 'В' -> Qt::Key_D
QChar CyrillicOf(QChar Latin);       // the capital letter: 'd' and 'D' -> 'В'
// The access key's character of a text ("Считать &все" -> 'В', "&&" is none), in capitals.
QChar AccessKeyOf(const QString& Text);
// Every Cyrillic access key of Window's buttons, buddied labels and menu bar answers also to its
// key on the Latin layout: Alt+D as Alt+В for "Считать &все", Alt+A opens "&Файл". In every open
// menu of the program (context menus too), and the menu bar in keyboard mode, "j" picks
// "&Открыть…" as "о" does. Call once the window's controls and menu bar exist.
void AddLatinAccessKeys(QWidget* Window);
// Shift+F10 and the Menu key open the context menu of the focused widget in every window of the
// program, as a right click does (installed once for the application; where the system itself
// opens a menu for the Menu key, nothing opens a second one).
void InstallContextMenuKeys();

// A text shown whole, to be read and copied ("Копировать", "Закрыть"); a window of its own over
// Owner, which owns it until it is closed.
QDialog* ShowTextBox(QWidget* Owner, const QString& Text);

}  // namespace kv
