#include "ResourcePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString PathForResource(const QString& name, const QString& type)
{
    const QString fileName = name + QLatin1Char('.') + type;
    const QString installed =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("nasscout/") + fileName);
    if (!installed.isEmpty())
        return installed;
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()), fileName);
    return beside.isFile() ? beside.absoluteFilePath() : QString();
}
