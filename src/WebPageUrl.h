// What Log In opens: the web page a device announced (its port and path),
// when each part passes the checks, else http://IP.
#pragma once

#include "DeviceWebPage.h"

#include <QString>
#include <QUrl>

// address: the row's IP address. Invalid only when the address itself would
// make more of a URL than its host. The port must be digits, 1 to 65535; the
// path must start with one "/" (two would name a host) and is percent-encoded
// but for unreserved characters, "/" and escapes already well formed.
QUrl WebPageUrl(const QString& address, const DeviceWebPage& web);
