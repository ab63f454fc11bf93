// The about box.
#pragma once

class QWidget;

// Creates a new box owned by Owner, shows it without making it modal and returns.
void ShowAboutBox(QWidget* Owner);
