#pragma once

class QFileDialog;

// Qt's own file dialog writes its size and date columns in the system's
// locale, which is English (or plain C) on most machines the program runs
// on. This makes them use the program's locale, as every other text of the
// dialog does. Without effect on a platform's native dialog, which speaks
// the platform's language anyway.
void UseProgramLocale(QFileDialog& dialog);
