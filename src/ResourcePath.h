// The application's resources: share/nasscout in the XDG data directories
// (QStandardPaths), then in the share/nasscout of the prefix the executable
// was installed to, then beside the executable (the build tree).
#pragma once

#include <QString>

// The first existing "name.type", or an empty text.
QString PathForResource(const QString& name, const QString& type);
