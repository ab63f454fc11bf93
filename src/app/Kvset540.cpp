// Kvset540: the program's main block.
#include <QApplication>
#include <QDir>
#include <QTranslator>
#include <cstdint>
#include <exception>

#include "app/uStartup.h"
#include "info/uAbout.h"
#include "info/uVersion.h"
#include "ui/uDialogs.h"
#include "ui/uMain.h"

using namespace kv;

extern const uint32_t kLinkTime;  // written by the build just before the link

int main(int argc, char* argv[]) {
    QApplication App(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kvarel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kvset540"));
    QApplication::setWindowIcon(MainIcon());
    SetRecordedLinkTime(kLinkTime);
    // Qt's own texts (standard buttons, the file dialog) in Russian, where the program's folder
    // carries Qt's translations (the Windows zip does).
    QTranslator QtTexts;
    if (QtTexts.load(QStringLiteral("qtbase_ru"),
                     QDir(QCoreApplication::applicationDirPath()).filePath("translations")))
        QCoreApplication::installTranslator(&QtTexts);
    int Result = 1;
    try {
        StartProgram(QCoreApplication::applicationFilePath());
        fMain->show();
        Result = QApplication::exec();
    } catch (const std::exception& Error) {
        ShowProgramError(nullptr, Error);
    }
    StopProgram();
    return Result;
}
