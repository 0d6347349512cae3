#include "app/CommandLineCheck.h"
#include "app/CommandLineExport.h"
#include "app/CommandLineImport.h"
#include "app/CommandLineJournal.h"
#include "app/CommandLineLineMap.h"
#include "app/CommandLineSession.h"
#include "app/TolvaneApp.h"
#include "app/BuildInfo.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = ParseStartOptions(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tolvane: %s\n", qPrintable(options.error));
        return 2;
    }
    // Neither needs a display nor a database.
    if (!options.helpText.isEmpty()) {
        std::fputs(options.helpText.toUtf8().constData(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("Tolvane %s\n", TOLVANE_VERSION);
        return 0;
    }
    if (options.exporting || options.checking || options.importing || options.listingJournal
        || options.restoreId > 0 || options.drawingLineMap) {
        // A scheduled job: no display needed, and no claim on the one-copy
        // lock, so it runs beside an open program. Drawing a picture needs
        // Qt's GUI side, still without a display unless one is asked for.
        if (options.drawingLineMap && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        CommandLine::QuietDriverWarnings();
        const std::unique_ptr<QCoreApplication> app = options.drawingLineMap
                                                          ? std::make_unique<QGuiApplication>(argc, argv)
                                                          : std::make_unique<QCoreApplication>(argc, argv);
        app->setApplicationName(QStringLiteral("Tolvane"));
        // The database work runs on its own thread while this one waits in
        // its event loop, free to cancel it: --timeout, Ctrl+C.
        CommandLine::InstallInterruptHandlers();
        DbThread::Start();
        const int result = options.checking         ? RunCommandLineCheck(options)
                           : options.importing      ? RunCommandLineImport(options)
                           : options.listingJournal ? RunCommandLineJournal(options)
                           : options.restoreId > 0  ? RunCommandLineRestore(options)
                           : options.drawingLineMap ? RunCommandLineLineMap(options)
                                                    : RunCommandLineExport(options);
        DbThread::Stop();
        theConnection.Release();
        return result;
    }
    QString why;
    if (!DisplayAvailable(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }

    CTolvaneApp app(argc, argv);
    if (!app.InitInstance(options))
        return 1;
    const int result = app.exec();
    app.ExitInstance();
    return result;
}
