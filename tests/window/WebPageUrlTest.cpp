// What Log In opens for a device's announced web page: each part checked,
// and http://IP whenever one fails.
#include "WebPageUrl.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Runs a table of announced web pages through WebPageUrl and compares each result with the exact
// URL expected. Every row pairs an address with a page built by Http() or Https(), or with an
// empty one, and the single parameterised test judges them all. The rows fall into three outcomes:
// the announced page, the plain http address when the port or path is refused, and an invalid URL
// when the address itself is refused.
const char kIp[] = "10.231.0.20";

struct UrlCase {
    const char* name;
    const char* address;
    DeviceWebPage web;
    const char* url; // "" for an invalid one
};

// googletest prints a parameter through this operator, so a failure shows the case's name instead
// of the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const UrlCase& c) { return out << c.name; }

// The first field of DeviceWebPage picks the scheme: false for http here, true for https below.
DeviceWebPage Http(const char* port, const char* path) { return DeviceWebPage{false, port, path}; }
DeviceWebPage Https(const char* port, const char* path) { return DeviceWebPage{true, port, path}; }

class WebPageUrlCases : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebPageUrlCases, OpenOnlyWhatPassesTheChecks)
{
    const UrlCase& c = GetParam();
    const QUrl url = WebPageUrl(QString::fromLatin1(c.address), c.web);
    // An invalid URL is compared as "". FullyEncoded keeps the escapes in the text; the default
    // form would turn %20 back into a space and hide what the path cases check.
    EXPECT_EQ(std::string(c.url), url.isValid() ? url.toString(QUrl::FullyEncoded).toStdString() : "");
}

INSTANTIATE_TEST_SUITE_P(
    LogIn, WebPageUrlCases,
    ::testing::Values(
        UrlCase{"NoWebPage", kIp, {}, "http://10.231.0.20"},
        UrlCase{"PortAndPath", kIp, Http("5000", "/admin/"), "http://10.231.0.20:5000/admin/"},
        UrlCase{"UsualPortLeftOut", kIp, Http("80", "/admin"), "http://10.231.0.20/admin"},
        UrlCase{"NoPathIsTheRoot", kIp, Http("8080", ""), "http://10.231.0.20:8080/"},
        UrlCase{"Https", kIp, Https("443", ""), "https://10.231.0.20/"},
        UrlCase{"HttpsOtherPort", kIp, Https("5001", "/"), "https://10.231.0.20:5001/"},
        UrlCase{"HighestPort", kIp, Http("65535", "/"), "http://10.231.0.20:65535/"},
        UrlCase{"LeadingZeroDigits", kIp, Http("08080", "/"), "http://10.231.0.20:8080/"},
        UrlCase{"PathPercentEncoded", kIp, Http("80", "/a b?c#d\"<@:"),
                "http://10.231.0.20/a%20b%3Fc%23d%22%3C%40%3A"},
        UrlCase{"WellFormedEscapesKept", kIp, Http("80", "/a%20b"), "http://10.231.0.20/a%20b"},
        UrlCase{"BrokenEscapeEncoded", kIp, Http("80", "/a%2g%"), "http://10.231.0.20/a%252g%25"},
        UrlCase{"NonAsciiPathEncoded", kIp, Http("80", "/d\xC3\xBC"), "http://10.231.0.20/d%C3%BC"},
        UrlCase{"ControlCharacterEncoded", kIp, Http("80", "/a\nb\x7F"), "http://10.231.0.20/a%0Ab%7F"},
        // Each failed check: the address alone.
        UrlCase{"PathNamingAHost", kIp, Http("80", "//evil.example/x"), "http://10.231.0.20"},
        UrlCase{"PathWithAScheme", kIp, Http("80", "http://evil.example/x"), "http://10.231.0.20"},
        UrlCase{"RelativePath", kIp, Http("80", "admin"), "http://10.231.0.20"},
        UrlCase{"PathWithBackslashHost", kIp, Http("80", "\\\\evil.example"), "http://10.231.0.20"},
        UrlCase{"PortZero", kIp, Http("0", "/"), "http://10.231.0.20"},
        UrlCase{"PortTooHigh", kIp, Http("65536", "/"), "http://10.231.0.20"},
        UrlCase{"PortTooLong", kIp, Http("000080", "/"), "http://10.231.0.20"},
        UrlCase{"PortNotDigits", kIp, Http("80a", "/"), "http://10.231.0.20"},
        UrlCase{"PortSigned", kIp, Http("+80", "/"), "http://10.231.0.20"},
        UrlCase{"PortWithSpace", kIp, Http(" 80", "/"), "http://10.231.0.20"},
        UrlCase{"HttpsFallsBackToHttp", kIp, Https("x", "/"), "http://10.231.0.20"},
        // An address that would make more than a host opens nothing.
        UrlCase{"AddressWithAPath", "10.231.0.20/x", Http("80", "/"), ""},
        UrlCase{"AddressWithUser", "evil@10.231.0.20", {}, ""}),
    [](const ::testing::TestParamInfo<UrlCase>& p) { return p.param.name; });

} // namespace
