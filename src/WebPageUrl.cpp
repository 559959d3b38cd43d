/*
 * Turns the port and path a device announced into the URL to open, and falls back to plain http on
 * the address when something doesn't pass. Port and Path each check one part, and Path also
 * normalises its escapes. WebPageUrl joins the parts into text, parses that strictly and returns
 * the result only if it holds the same parts again.
 */
#include "WebPageUrl.h"

#include "DeviceActions.h"

#include <string>

namespace {

bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool Port(const std::string& text, int& port)
{
    // Five digits at most keep the sum below at 99999 or less, so it can't overflow an int.
    if (text.empty() || text.size() > 5)
        return false;
    port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

// False for a path that is not one absolute path of its own.
bool Path(const std::string& raw, std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (raw.empty()) {
        path = "/";
        return true;
    }
    if (raw[0] != '/' || (raw.size() > 1 && raw[1] == '/'))
        return false;
    path.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Unsigned, so that a byte from 0x80 up gives an index of 8 to 15 into kHex and not a
        // negative one.
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            path += static_cast<char>(c);
        } else if (c == '%' && i + 2 < raw.size() && Hex(raw[i + 1]) && Hex(raw[i + 2])) {
            // A well-formed escape is copied whole: %20 stays %20 and does not become %2520.
            path += raw.substr(i, 3);
            i += 2;
        } else {
            // The high four bits give the first digit, the low four the second: a space (0x20)
            // becomes %20, a stray % becomes %25.
            path += '%';
            path += kHex[c >> 4];
            path += kHex[c & 15];
        }
    }
    return true;
}

} // namespace

QUrl WebPageUrl(const QString& address, const DeviceWebPage& web)
{
    const QUrl plain = DeviceActions::url(QStringLiteral("http"), address);
    if (!plain.isValid() || web.empty())
        return plain;
    int port = 0;
    std::string path;
    if (!Port(web.port, port) || !Path(web.path, path))
        return plain;
    const QString scheme = web.https ? QStringLiteral("https") : QStringLiteral("http");
    // The scheme's own port is left out of the text, and the check below then expects -1. With
    // https, 443 is left out but 80 is written as :80.
    const bool usual = port == (web.https ? 443 : 80);
    const QString text = scheme + QStringLiteral("://") + address +
                         (usual ? QString() : QStringLiteral(":") + QString::number(port)) +
                         QString::fromLatin1(path.data(), static_cast<int>(path.size()));
    const QUrl url(text, QUrl::StrictMode);
    // Built from checked parts; what it parses back to must be those parts.
    if (!url.isValid() || url.host().compare(address, Qt::CaseInsensitive) != 0 ||
        !url.userInfo().isEmpty() || url.port() != (usual ? -1 : port) || url.hasQuery() ||
        url.hasFragment() ||
        url.path(QUrl::FullyEncoded) != QString::fromLatin1(path.data(), static_cast<int>(path.size())))
        return plain;
    return url;
}
