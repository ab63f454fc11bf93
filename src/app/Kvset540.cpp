// Kvset540: the program's main block.
#include <QApplication>
#include <cstdint>
#include <exception>

#include "app/uQtTexts.h"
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
    InstallQtTranslations();
    {
        // Message boxes carry the program's name, the one its about box shows.
        TFileVersionInfo Own;
        FillVersionInfo(OwnVersionData(), Own);
        SetApplicationTitle(Own.ProductName);
    }
    int Result = 1;
    try {
        StartProgram(QCoreApplication::applicationFilePath());
        fMain->show();
        OpenStartupFile(QCoreApplication::arguments());
        Result = QApplication::exec();
    } catch (const std::exception& Error) {
        ShowProgramError(nullptr, Error);
    }
    StopProgram();
    return Result;
}
