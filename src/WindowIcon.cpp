#include "WindowIcon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The first existing file of one size: beside the program first (the build
// tree keeps its PNGs in icons/SIZE, a prefix in share/icons/hicolor), then
// the data directories.
QString IconFile(const QString& size, const QString& type)
{
    const QString program = QCoreApplication::applicationDirPath();
    const QString themed = QStringLiteral("/icons/hicolor/%1/apps/nasscout.%2").arg(size, type);
    QStringList candidates = {program + QStringLiteral("/icons/%1/nasscout.%2").arg(size, type),
                              program + QStringLiteral("/../share") + themed};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates.append(data + themed);
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    return {};
}

} // namespace

QIcon ApplicationIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("nasscout"));
    if (!icon.isNull())
        return icon;
    // The PNGs drawn from the SVG first: Qt reads SVG only with its SVG
    // plugins installed.
    for (const char* size : {"48x48", "128x128", "256x256"})
        if (const QString file = IconFile(QLatin1String(size), QStringLiteral("png")); !file.isEmpty())
            icon.addFile(file);
    if (icon.isNull())
        if (const QString file = IconFile(QStringLiteral("scalable"), QStringLiteral("svg")); !file.isEmpty())
            icon.addFile(file);
    return icon;
}
