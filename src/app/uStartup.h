// The program's start-up and shutdown, in their order (used by main and by the start-up tests).
#pragma once

#include <QStringList>

namespace kv {

// DialogCaption, the main window (channel, Dev, settings, port), the terminal window hidden (a
// window of its own, placed beside the main window), and the log attached to it. Sets fMain and
// fTerm. From here on SIGTERM and SIGHUP close the main window as the user would
// (TfMain::EndBySystem).
void StartProgram(const QString& ExecutablePath);
// Opens the configuration file named by the program's first argument (kvset540 FILE, or a file
// dropped on the program on Windows), as "Открыть конфигурацию…" does; nothing without one.
void OpenStartupFile(const QStringList& Arguments);
// The terminal window goes first, with the log detached from it so that no line reaches it once
// it is gone; then the main window, which saves the settings and frees Dev before the channel.
void StopProgram();

}  // namespace kv
