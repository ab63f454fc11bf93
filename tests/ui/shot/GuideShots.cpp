// The user's guide as "Справка" → "Руководство пользователя" (F1) shows it.
#include <QAction>
#include <QTextBrowser>

#include "KvShot.h"
#include "MainControls.h"
#include "ui/uGuide.h"
#include "ui/uMain.h"

using namespace kv;  // the program's names

namespace {

QPixmap ShotGuide() {
    TfMain Window;
    Window.show();
    Child<QAction>(Window, "miGuide")->trigger();
    auto* Guide = Window.findChild<TfGuide*>();
    if (Guide == nullptr || Guide->Browser()->toPlainText().isEmpty()) return {};
    Guide->resize(720, 560);
    return GrabWindow(Guide);
}

const TShotScene Guide(QStringLiteral("guide"), QStringLiteral("the user's guide, opened with F1"),
                       ShotGuide);

}  // namespace
