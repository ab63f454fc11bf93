// The user's guide in a window of its own: the Markdown file installed with the program, with its
// pictures, as the program's "Справка" shows it.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace kv {

// Where the guide is installed beside the program: guide/guide.md in the program's folder
// (Windows), else share/kvset540/guide/guide.md above it (Linux, and the build tree).
QString InstalledGuideFile();

class TfGuide : public QWidget {
    Q_OBJECT
public:
    // The guide File shown, its pictures looked up beside it.
    explicit TfGuide(const QString& File, QWidget* Owner = nullptr);

    QTextBrowser* Browser() const { return bText; }

protected:
    // Esc closes the window (while a command runs the program's Esc cancels it first).
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QTextBrowser* bText = nullptr;
};

}  // namespace kv
