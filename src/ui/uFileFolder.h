// The folder every file dialog of the window starts in: the one the user last chose a file in, in
// any of them, else the user's Documents. Never the working folder: started from its Start-menu
// link, the program works in its own (hidden) program folder, and a file saved there goes with
// the program when it is removed.
#pragma once

#include <QString>
#include <string>

namespace kv {

// The rule: Last while it names an existing folder (an absolute path), else Documents while it
// exists, else Home.
QString ChooseStartFolder(const QString& Last, const QString& Documents, const QString& Home);
// The folder the next file dialog starts in: the rule over the kept folder, the user's Documents
// (QStandardPaths) and the home folder.
QString DialogStartFolder();
// File was chosen in a file dialog: its folder is the one the next dialog starts in, in this run
// and the next ones. An empty name (a dialog cancelled) changes nothing.
void RememberDialogFile(const QString& File);

}  // namespace kv
