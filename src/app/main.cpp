#include "app/TolvaneApp.h"

#include <cstdio>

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
