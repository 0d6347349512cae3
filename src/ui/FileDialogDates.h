#pragma once

class QFileDialog;

// Qt's own file dialog writes its date column in the system's locale, which
// is English (or plain C) on most machines the program runs on. This makes
// it use the program's locale, as every other text of the dialog does.
// Without effect on a platform's native dialog, which speaks the platform's
// language anyway.
void ShowDatesInProgramLocale(QFileDialog& dialog);
