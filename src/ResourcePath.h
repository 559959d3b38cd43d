// The application's resources: share/nasscout in the XDG data directories
// (QStandardPaths), then beside the executable (the build tree).
#pragma once

#include <QString>

// The first existing "nasscout/name.type", or an empty text.
QString PathForResource(const QString& name, const QString& type);
