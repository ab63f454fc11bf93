// The about box.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <exception>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QPainter;
class QWidget;

namespace kv {

struct TFileVersionInfo;

// Creates a new box owned by Owner, shows it without making it modal and returns. The build
// information is followed, after a blank line, by ChangesText.
void ShowAboutBox(QWidget* Owner);

// What changed in each version, newest first, as packaging/changelog tells: "Версия 1.1.0
// (2027-01-04):", then a line "— …" for each change; the versions separated by a blank line.
QString ChangesText();

// The program's general error handling: the error's message, as plain text, in a modal box.
void ShowProgramError(QWidget* Owner, const std::exception& Error);

// The maker's site and mail address shown by the box (cmake/Project.cmake).
extern const char* const SiteAddress;
extern const char* const MailAddress;

// The program's icon "MAINICON" (16, 24, 32 and 48 pixels).
QIcon MainIcon();

// The about box: product, version, copyright, links and the collapsible build information, laid
// out by layouts at whatever font the box has: every text gets the room it needs, wrapped where it
// is long, and nothing is drawn over anything else.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* Owner);  // runs FormCreate

    // FormCreate's product name, version, Qt and copyright lines.
    void ShowVersionInfo(const TFileVersionInfo& Info);

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* QtUsed = nullptr;  // the Qt the program runs on, and its licence
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QWidget* PaintBox1 = nullptr;
    QPlainTextEdit* mCvsInfo = nullptr;
    QPushButton* OKButton = nullptr;

public slots:
    void PaintBox1Click();
    void Label2Click();
    void Label3Click();
    void ProgramIconClick();
    void OKButtonClick();

protected:
    bool event(QEvent* Event) override;                          // FormDeactivate
    void changeEvent(QEvent* Event) override;                    // another font: FitToFont
    bool eventFilter(QObject* Watched, QEvent* Event) override;  // clicks, paint, FormKeyDown
    void keyPressEvent(QKeyEvent* Event) override;               // FormKeyDown

private:
    void FormCreate();
    void PaintBox1Paint(QPainter& Canvas);
    // The panel's least width and the build information's height, in proportion to the font.
    void FitToFont();
    // Lays the box out at once for what it now shows: its size and every widget's place.
    void Relayout();
};

}  // namespace kv
