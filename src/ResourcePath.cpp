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
    // An installation under a prefix of its own (bin/ beside share/), wherever it was moved.
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& directory :
         {exeDir + QStringLiteral("/../share/nasscout"), QStringLiteral(NASSCOUT_DATADIR), exeDir}) {
        const QFileInfo candidate(QDir(directory), fileName);
        if (candidate.isFile())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return {};
}
