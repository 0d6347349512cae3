#pragma once

#include "model/CsvExport.h"

#include <QApplication>
#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

class CMainFrame;
class SingleInstanceGuard;

// What the command line asks for.
struct StartOptions
{
    QString configPath;       // --config PATH: this settings file, nothing else
    bool demo = false;        // --demo: the demo database, created on first use
    bool pause = true;        // --no-splash-pause drops the start-up pause (tests, scripts)
    bool exporting = false;   // --export KIND FILE: write that export and end, no window
    ExportKind exportKind = ExportKind::Accounts;
    QString exportFile;
    bool importing = false;   // --import vehicles FILE: read that file into the database and end
    QString importFile;
    bool dryRun = false;      // --dry-run: check the import, write nothing
    bool importUpdates = false; // --update: the import also changes vehicles already there
    QString rejectsFile;      // --rejects FILE: the import's refused lines, to mend and import again
    int timeout = 0;          // --timeout SECONDS with a headless command: the whole job's limit; 0: none
    bool checking = false;    // --check-database: look at the database, write nothing, end
    bool listingJournal = false; // --journal: print the journal's entries and end
    QDate journalSince;       // --since yyyy-MM-dd: entries from that local day on; null: all
    QString journalTable;     // --table NAME: entries of that table (as the journal window filters)
    QString journalKey;       // --key TEXT: entries about that key
    qint64 restoreId = 0;     // --restore ID: take that journal entry back and end; 0: not asked
    bool drawingLineMap = false; // --line-map LINE FILE: draw that line's picture into FILE (.svg or .png) and end
    QString lineMapLine;
    QString lineMapFile;
    QString lineMapSim;       // --sim SIM: the station of that SIM number drawn highlighted; empty: none
    QString helpText;         // --help: this text goes to standard output, nothing else is done
    bool showVersion = false; // --version: the version goes to standard output, nothing else is done
    QString error;            // a command line that cannot be followed
};

StartOptions ParseStartOptions(const QStringList& arguments);

// The demo's own settings file (in the user's data folder), with its database
// beside it; both are made on first use. Empty, with `error` set, on failure.
QString PrepareDemo(const QString& folder, QString* error);
QString DefaultDemoFolder();

// Qt's own texts (buttons, file dialog, the overwrite question) in Chinese,
// and the zh_CN locale for every widget (calendar months and days). Looks for
// Qt's translations in `folder` (Qt's own translation folder when empty).
// False when they are not there: the program then runs with Qt's English.
bool InstallChineseTranslations(QCoreApplication& app, const QString& folder = QString());

// Whether a window can be shown at all; `why` says what is missing.
bool DisplayAvailable(QString* why);

class CTolvaneApp : public QApplication
{
    Q_OBJECT

public:
    CTolvaneApp(int& argc, char** argv);
    ~CTolvaneApp() override;

    // The guard, the settings file, the main window: false when start-up must
    // end here (the user has been told why).
    bool InitInstance(const StartOptions& options);

    CMainFrame* MainFrame() const { return m_frame.get(); }

    // Takes the window down, then the database connection, while Qt still runs.
    void ExitInstance();

private:
    std::unique_ptr<SingleInstanceGuard> m_guard;
    std::unique_ptr<CMainFrame> m_frame;
};
