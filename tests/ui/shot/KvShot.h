// Pictures of the program's windows: each scene builds its windows, puts them in a state and
// returns their picture. A scene file registers its scenes with a static TShotScene.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <functional>
#include <map>

class QWidget;

using TShotFunc = std::function<QPixmap()>;

struct TShotScene {
    TShotScene(const QString& Name, const QString& Help, TShotFunc Func);
};

std::map<QString, std::pair<QString, TShotFunc>>& ShotScenes();

// Shows the window, lets it lay out and paint, and returns its picture.
QPixmap GrabWindow(QWidget* Window);
// The window's picture with Dialog's drawn over it at At (from the window's top left), where
// Dialog is moved to stand on the screen too.
QPixmap GrabWithDialog(QWidget* Window, QWidget* Dialog, QPoint At);
