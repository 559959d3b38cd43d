#include "ResourcePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString ExistingFile(const QString& directory, const QString& fileName)
{
    const QFileInfo candidate(QDir(directory), fileName);
    return candidate.isFile() ? QDir::cleanPath(candidate.absoluteFilePath()) : QString();
}

} // namespace

QString PathForResource(const QString& name, const QString& type)
{
    return PathForResourceFrom(QCoreApplication::applicationDirPath(), name, type);
}

QString PathForResourceFrom(const QString& programDirectory, const QString& name, const QString& type)
{
    const QString fileName = name + QLatin1Char('.') + type;
    // The program's own copies before any installed package's: a build, or an
    // installation under a prefix of its own (bin/ beside share/) wherever it
    // was moved, must not read another version's files.
    for (const QString& directory :
         {programDirectory + QStringLiteral("/../share/nasscout"), programDirectory})
        if (QString own = ExistingFile(directory, fileName); !own.isEmpty())
            return own;
    const QString installed =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("nasscout/") + fileName);
    if (!installed.isEmpty())
        return installed;
    return ExistingFile(QStringLiteral(NASSCOUT_DATADIR), fileName);
}
