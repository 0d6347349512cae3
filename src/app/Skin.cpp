#include "Skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>

QString SkinFileName()
{
    return QStringLiteral("XPCorona.ssk");
}

bool ApplySkin(const QString& folder)
{
    QFile file(QDir(folder).filePath(SkinFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
