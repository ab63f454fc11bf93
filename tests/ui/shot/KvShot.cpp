// kvshot: writes the picture of one scene ("kvshot main docs/screenshots/main.png").
#include "KvShot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <cstdio>

#include "ui/uDialogs.h"

using namespace kv;  // the program's names

// A static inside the function is built on its first call, so scene objects in other source files
// can register before main, in whatever order those files are initialised.
std::map<QString, std::pair<QString, TShotFunc>>& ShotScenes() {
    static std::map<QString, std::pair<QString, TShotFunc>> Scenes;
    return Scenes;
}

TShotScene::TShotScene(const QString& Name, const QString& Help, TShotFunc Func) {
    // Assigning by key means that a repeated scene name replaces the earlier entry.
    ShotScenes()[Name] = {Help, std::move(Func)};
}

QPixmap GrabWindow(QWidget* Window) {
    Window->show();
    (void)QTest::qWaitForWindowExposed(Window);
    // Several rounds, because handling one batch of events can post another, such as a repaint
    // after a layout.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return Window->grab();
}

QPixmap GrabWithDialog(QWidget* Window, QWidget* Dialog, QPoint At) {
    Dialog->move(Window->geometry().topLeft() + At);
    QPixmap Picture = GrabWindow(Window);
    const QPixmap Shown = GrabWindow(Dialog);
    QPainter Painter(&Picture);
    Painter.drawPixmap(At, Shown);
    return Picture;
}

int main(int argc, char* argv[]) {
    QApplication App(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kvarel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kvset540"));
    InitDialogCaption(QStringLiteral("Kvset540"));
    const QStringList Args = QCoreApplication::arguments();
    if (Args.size() != 3) {
        std::fprintf(stderr, "usage: kvshot SCENE FILE.png\nscenes:\n");
        for (const auto& [Name, Scene] : ShotScenes())
            std::fprintf(stderr, "  %-10s %s\n", qPrintable(Name), qPrintable(Scene.first));
        return 2;
    }
    const auto It = ShotScenes().find(Args[1]);
    if (It == ShotScenes().end()) {
        std::fprintf(stderr, "kvshot: no scene \"%s\"\n", qPrintable(Args[1]));
        return 2;
    }
    const QPixmap Picture = It->second.second();
    // A null picture is how a scene reports that it missed its state; it ends in exit code 1 like
    // a failed save, while wrong arguments give 2.
    if (Picture.isNull() || !Picture.save(Args[2], "PNG")) {
        std::fprintf(stderr, "kvshot: cannot write %s\n", qPrintable(Args[2]));
        return 1;
    }
    return 0;
}
