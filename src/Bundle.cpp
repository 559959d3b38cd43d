/*
 * Looks a resource up by trying a short list of directories in order, which an override list can
 * replace as a whole.
 */
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QStringList g_override;
} // namespace

QStringList ResourceDirectories()
{
    if (!g_override.isEmpty())
        return g_override;
    const QString exeDir = QCoreApplication::applicationDirPath();
    // With the executable in /usr/bin, the second entry cleans up to /usr/share/nasscout.
    return {exeDir, QDir::cleanPath(exeDir + QStringLiteral("/../share/nasscout")),
            QStringLiteral(NASSCOUT_DATADIR)};
}

void SetResourceDirectories(const QStringList& directories) { g_override = directories; }

QString PathForResource(const QString& name, const QString& type)
{
    const QString fileName = name + QLatin1Char('.') + type;
    for (const QString& directory : ResourceDirectories()) {
        QFileInfo candidate(QDir(directory), fileName);
        // A directory of the same name does not count, and the search goes on to the next place.
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}
