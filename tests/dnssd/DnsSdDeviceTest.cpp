// How browsed and resolved DNS-SD services become the source's rows.
#include "DnsSdDevice.h"
#include "DnsSdRecord.h"
#include "NetworkText.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The address that Service() gives when a case names none. Rows are built per IPv4 address, so
// services that leave it at this default end up in one row.
const char kAddress[] = "10.231.5.20";

// Builds one resolved service, so that a case spells out only what it varies. The default port of
// 445 applies to every type, even _nfs._tcp; cases about the web page pass their own, because that
// port shows up in the expected text.
DnsSdService Service(const char* type, const std::string& host = "nas4000.local",
                     const char* address = kAddress, std::vector<std::string> txt = {}, uint16_t port = 445)
{
    // The initialiser is positional and takes the port before the TXT strings, the reverse of the
    // parameter order above.
    return DnsSdService{type, host, address, port, std::move(txt)};
}

// A row's texts as the front ends show them; empty strings when no row.
struct Row {
    // The cases fill these by position, so the order matters. The id is the host name without a
    // final dot, the host also loses ".local", the product is the model or else the list of
    // services, and the extra is that list itself.
    std::string id, ip, host, product, extra, webPage;
    // Needed to compare whole vectors of rows. A member added to Row must be added here and to the
    // printer as well, or a difference in it goes unnoticed.
    bool operator==(const Row& o) const
    {
        return id == o.id && ip == o.ip && host == o.host && product == o.product && extra == o.extra &&
               webPage == o.webPage;
    }
};

std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.id << "|" << r.ip << "|" << r.host << "|" << r.product << "|" << r.extra << "|"
               << r.webPage << "}";
}

// "http PORT PATH" of the web page kept beside the row; empty: none.
std::string WebText(const DeviceWebPage& web)
{
    // The blank after the port is written even when there is no path, so a page on port 5000
    // without one reads "http 5000 " and the expected rows must end in that blank.
    return web.empty() ? std::string() : (web.https ? "https " : "http ") + web.port + " " + web.path;
}

struct DeviceCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<DnsSdService> services;
    std::vector<Row> rows; // by address
};

std::ostream& operator<<(std::ostream& out, const DeviceCase& c) { return out << c.name; }

class DnsSdDeviceRows : public ::testing::TestWithParam<DeviceCase> {};

// Turns the case's services into devices, checks the rules that hold for every record, then
// flattens each entry to a Row. Comparing the complete list at the end also catches a surplus row,
// which is how the cases that expect none work.
TEST_P(DnsSdDeviceRows, AreBuiltPerIPv4Address)
{
    std::vector<Row> rows;
    for (const auto& entry : BuildDnsSdDevices(GetParam().services)) {
        const deviceinfo& r = entry.second.record;
        EXPECT_EQ(entry.first, FieldBytes(r.ip));
        EXPECT_EQ(1, r.type);
        // Stays empty even if a service carries a vendor in its TXT strings, as in
        // AnotherDevicesVendorTxtIsNotOurs.
        EXPECT_EQ("", FieldBytes(r.factory));
        // Pointers to whole arrays keep the size in the type, so a field of another length would
        // not compile here. strnlen gives 32 when it finds no terminator, hence the strict
        // comparison.
        for (const char(*field)[32] : {&r.id, &r.ip, &r.host, &r.product, &r.extra}) {
            // Room for the terminator, and text that the one rule leaves as it is.
            EXPECT_LT(strnlen(*field, 32), 32u);
            EXPECT_EQ(FieldBytes(*field), NetworkFieldText(*field));
        }
        // The web page is not part of the record; it comes from the entry beside it.
        rows.push_back(Row{FieldBytes(r.id), FieldBytes(r.ip), FieldBytes(r.host), FieldBytes(r.product),
                           FieldBytes(r.extra), WebText(entry.second.web)});
    }
    EXPECT_EQ(GetParam().rows, rows);
}

// Forty characters, more than the 31 that fit a 32-byte field with its terminator.
const std::string k40 = "abcdefghij0123456789abcdefghij0123456789";

// The groups are host names, models, escaping and cutting, merging, services that give no row, and
// web pages. Service order in the input does not matter: NFS, SMB, AFP, WebDAV comes out as "SMB
// AFP NFS WebDAV", while HTTP and device-info add no word to it. A cut drops a whole unit: 29
// letters plus a 3-byte character make 32 bytes, and plus a 4-byte escape 33, so both leave 29. A
// printer with only a web page and a model gets no row, since neither is a storage service.
INSTANTIATE_TEST_SUITE_P(
    Services, DnsSdDeviceRows,
    ::testing::Values(
        DeviceCase{"HostNameWithLocal",
                   {Service("_smb._tcp")},
                   {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", ""}}},
        DeviceCase{"HostNameWithFinalDotAndCapitals",
                   {Service("_smb._tcp", "NAS-4000.LOCAL.")},
                   {{"NAS-4000.LOCAL", kAddress, "NAS-4000", "SMB", "SMB", ""}}},
        DeviceCase{"HostNameOfAnotherDomainStaysWhole",
                   {Service("_nfs._tcp", "nas.example.net")},
                   {{"nas.example.net", kAddress, "nas.example.net", "NFS", "NFS", ""}}},
        DeviceCase{"JustLocalIsNoLabelToCut",
                   {Service("_smb._tcp", ".local")},
                   {{".local", kAddress, ".local", "SMB", "SMB", ""}}},
        DeviceCase{"ModelFromDeviceInfo",
                   {Service("_smb._tcp"),
                    Service("_device-info._tcp", "nas4000.local", kAddress, {"model=NAS-4000"}, 0)},
                   {{"nas4000.local", kAddress, "nas4000", "NAS-4000", "SMB", ""}}},
        DeviceCase{"ModelKeyWithoutCase",
                   {Service("_device-info._tcp", "nas4000.local", kAddress, {"Model=RS-1"}, 0),
                    Service("_smb._tcp")},
                   {{"nas4000.local", kAddress, "nas4000", "RS-1", "SMB", ""}}},
        DeviceCase{
            "EmptyModelGivesTheServices",
            {Service("_smb._tcp"), Service("_device-info._tcp", "nas4000.local", kAddress, {"model="}, 0)},
            {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", ""}}},
        DeviceCase{"HostileModelBytesEscaped",
                   {Service("_smb._tcp"),
                    Service("_device-info._tcp", "nas4000.local", kAddress, {"model=\x1b[2J\xff\n"}, 0)},
                   {{"nas4000.local", kAddress, "nas4000", "\\x1B[2J\\xFF\\x0A", "SMB", ""}}},
        DeviceCase{"HostileHostNameEscaped",
                   {Service("_smb._tcp", "evil\r\n\x07.local")},
                   {{"evil\\x0D\\x0A\\x07.local", kAddress, "evil\\x0D\\x0A\\x07", "SMB", "SMB", ""}}},
        DeviceCase{"LongHostNameCutToTheField",
                   {Service("_smb._tcp", k40 + ".local")},
                   {{k40.substr(0, 31), kAddress, k40.substr(0, 31), "SMB", "SMB", ""}}},
        // 29 ASCII bytes, then a 3-byte character that would end past byte 31.
        DeviceCase{"CutNeverSplitsACharacter",
                   {Service("_smb._tcp", std::string(29, 'n') + "\xe5\xad\x98.local")},
                   {{std::string(29, 'n'), kAddress, std::string(29, 'n'), "SMB", "SMB", ""}}},
        // An escaped byte takes four: the cut never leaves half of one.
        DeviceCase{"CutNeverSplitsAnEscape",
                   {Service("_smb._tcp", std::string(29, 'n') + "\x01.local")},
                   {{std::string(29, 'n'), kAddress, std::string(29, 'n'), "SMB", "SMB", ""}}},
        DeviceCase{"SeveralServicesOnOneHost",
                   {Service("_nfs._tcp"), Service("_smb._tcp"), Service("_afpovertcp._tcp"),
                    Service("_webdav._tcp"), Service("_http._tcp", "nas4000.local", kAddress, {}, 5000),
                    Service("_device-info._tcp", "nas4000.local", kAddress, {"model=NAS-4000"}, 0)},
                   {{"nas4000.local", kAddress, "nas4000", "NAS-4000", "SMB AFP NFS WebDAV", "http 5000 "}}},
        DeviceCase{"SameServiceTwiceOneRow",
                   {Service("_smb._tcp"), Service("_smb._tcp")},
                   {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", ""}}},
        DeviceCase{
            "TwoAddressesTwoRows",
            {Service("_smb._tcp", "a.local", "10.231.5.21"), Service("_smb._tcp", "b.local", "10.231.5.3")},
            {{"a.local", "10.231.5.21", "a", "SMB", "SMB", ""},
             {"b.local", "10.231.5.3", "b", "SMB", "SMB", ""}}},
        DeviceCase{"WebPageWithoutStorageIsNoRow",
                   {Service("_http._tcp", "printer.local", kAddress, {}, 80),
                    Service("_device-info._tcp", "printer.local", kAddress, {"model=LaserJet"}, 0)},
                   {}},
        DeviceCase{"IPv6OnlyIgnored",
                   {Service("_smb._tcp", "nas4000.local", "fe80::1"),
                    Service("_smb._tcp", "nas4000.local", "2001:db8::5")},
                   {}},
        DeviceCase{
            "IPv6AddressDoesNotJoinTheIPv4Row",
            {Service("_smb._tcp"), Service("_device-info._tcp", "nas4000.local", "fe80::1", {"model=X"}, 0)},
            {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", ""}}},
        DeviceCase{"MalformedAddressIgnored",
                   {Service("_smb._tcp", "nas4000.local", "10.231.5"), Service("_smb._tcp", "n.local", "")},
                   {}},
        DeviceCase{
            "OurOwnPublicationSkipped",
            {Service("_smb._tcp", "zorva-nas.local", kAddress, {"vendor=ZORVA", "model=NS-100", "id=sim-1"}),
             Service("_http._tcp", "zorva-nas.local", kAddress, {"id=sim-1", "vendor=ZORVA", "model=NS-100"},
                     80)},
            {}},
        DeviceCase{"AnotherDevicesVendorTxtIsNotOurs",
                   {Service("_smb._tcp", "ds.local", kAddress, {"vendor=Synology", "model=DS918+"})},
                   {{"ds.local", kAddress, "ds", "SMB", "SMB", ""}}},
        DeviceCase{
            "WebPagePortAndPath",
            {Service("_smb._tcp"), Service("_http._tcp", "nas4000.local", kAddress, {"path=/admin/"}, 8080)},
            {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", "http 8080 /admin/"}}},
        // As it came: the window checks it before it opens anything.
        DeviceCase{
            "WebPagePathKeptAsItCame",
            {Service("_smb._tcp"),
             Service("_http._tcp", "nas4000.local", kAddress, {"path=//evil.example/a b?c#d\"<"}, 80)},
            {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", "http 80 //evil.example/a b?c#d\"<"}}},
        DeviceCase{"WebPageOverHttpsWhenNoHttp",
                   {Service("_smb._tcp"), Service("_https._tcp", "nas4000.local", kAddress, {}, 443)},
                   {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", "https 443 "}}},
        DeviceCase{"WebPageOfPortZeroIgnored",
                   {Service("_smb._tcp"), Service("_http._tcp", "nas4000.local", kAddress, {}, 0)},
                   {{"nas4000.local", kAddress, "nas4000", "SMB", "SMB", ""}}}),
    [](const ::testing::TestParamInfo<DeviceCase>& p) { return p.param.name; });

// Pins both the content and the order of the list, so a new type has to be entered here too. The
// four storage types stand in the same order as their words in a row's extra text.
TEST(DnsSdSourceTypes, StorageFirstThenTheDetails)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"_smb._tcp", "_afpovertcp._tcp", "_nfs._tcp", "_webdav._tcp",
                                        "_device-info._tcp", "_http._tcp", "_https._tcp"}),
              DnsSdSourceTypes());
}

// What the publisher announces is recognised as ours, whatever the order.
TEST(OurPublication, IsWhatMakeDnsSdRecordWrites)
{
    deviceinfo device;
    std::strcpy(device.ip, kAddress);
    std::strcpy(device.host, "nas");
    std::strcpy(device.factory, "ZORVA");
    // Runs the publisher's own output through the check, so the two cannot drift apart. Strings in
    // another order are covered by OurOwnPublicationSkipped, whose second service puts the id
    // first.
    EXPECT_TRUE(IsOurPublication(MakeDnsSdRecord(device).txt));
    // Vendor and model alone are not enough, since other devices may announce both; the id must be
    // there too.
    EXPECT_FALSE(IsOurPublication({"vendor=ZORVA", "model=NS-100"}));
    // All three keys are present, but one more string makes it someone else's.
    EXPECT_FALSE(IsOurPublication({"vendor=ZORVA", "model=NS-100", "id=1", "path=/"}));
    // The count is right here, but the third key is not the id.
    EXPECT_FALSE(IsOurPublication({"vendor=ZORVA", "model=NS-100", "serial=1"}));
}

} // namespace
