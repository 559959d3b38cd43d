// The window's icon: the desktop theme's "nasscout", else the icon files the
// build or the installation put beside the program.
#pragma once

#include <QIcon>

QIcon ApplicationIcon();
