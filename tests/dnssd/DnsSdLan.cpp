/*
 * Runs real daemons and avahi command line tools in the LAN's hosts and turns what they print into
 * values a test can compare. A DaemonHost starts its private bus first, then avahi-daemon, both
 * through the host script, and from then on reaches them by the PIDs read from their files.
 * FarBrowser keeps one avahi-browse running and parses its whole output again for each question,
 * so a test polls it until the expected state shows. Clients are pointed at a daemon by its bus
 * address, so the DaemonHost has to be up before they start.
 */
#include "DnsSdLan.h"

#include "TestSupport.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dnssdlan {
namespace {

using nasscout::lan::LanEnv;
using nasscout::lan::Millis;

std::string Script() { return NASSCOUT_DNSSD_HOST_SCRIPT; }

pid_t ReadPid(const std::string& path)
{
    std::ifstream in(path);
    long pid = -1;
    if (!(in >> pid) || pid <= 1)
        throw std::runtime_error("no PID in " + path);
    return static_cast<pid_t>(pid);
}

// Needs at least two words in argv: argv[1], the script's subcommand, names the failed step in the
// error.
void Run(const std::string& ns, const std::vector<std::string>& argv)
{
    nasscout::lan::RunResult r = nasscout::lan::RunIn(ns, argv, Millis(30000));
    if (r.status != 0)
        throw std::runtime_error("dnssd-host " + argv[1] + " failed (" + std::to_string(r.status) +
                                 "): " + r.output);
}

bool Gone(pid_t pid)
{
    // Daemons are not our children: their parent reaps them. A zombie
    // counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The command name stands in parentheses and may itself hold blanks or ')', so the state
    // letter is sought after the last one: in "42 (a) b) Z 1" close is 8 and the letter is at 10.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline() yields nothing after a final separator, so "a;b;" would give two parts instead of
    // three. Without this, a resolved line with an empty TXT field would have nine fields and be
    // dropped by ParseBrowseOutput.
    if (!line.empty() && line.back() == sep)
        parts.emplace_back();
    return parts;
}

// avahi-browse writes "\DDD" (decimal) for special bytes and "\X" for a
// literal X.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (i + 3 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1])) &&
            isdigit(static_cast<unsigned char>(text[i + 2])) &&
            isdigit(static_cast<unsigned char>(text[i + 3]))) {
            // The three digits are decimal, not octal: "\032" is byte 32, a blank, and "\195\169"
            // gives the two bytes of one UTF-8 character. The loop's own ++i then steps past the
            // last digit.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        } else {
            out += text[++i];
        }
    }
    return out;
}

// The TXT field: items in double quotes separated by blanks.
std::vector<std::string> TxtItems(const std::string& field)
{
    std::vector<std::string> items;
    std::size_t i = 0;
    // For "a=1" "b=2" with their quotes, i goes from 0 to 5, just past the first closing quote,
    // and the next find() starts the second item at 6. An opening quote without a partner ends the
    // scan.
    while ((i = field.find('"', i)) != std::string::npos) {
        std::size_t end = field.find('"', i + 1);
        if (end == std::string::npos)
            break;
        items.push_back(field.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return items;
}

// The browser's parsable lines; names unescaped. Lines that are not service
// events (errors, blank) are skipped.
std::vector<BrowseLine> ParseBrowseOutput(const std::string& text)
{
    std::vector<BrowseLine> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        std::vector<std::string> f = Split(raw, ';');
        // The fields are event, interface, protocol, name, type and domain; a '=' line adds host,
        // address, port and TXT, which makes ten.
        if (f.size() < 6 || f[0].size() != 1 || std::string("+=-").find(f[0][0]) == std::string::npos)
            continue;
        BrowseLine line;
        line.event = f[0][0];
        line.name = Unescape(f[3]);
        line.type = f[4];
        if (line.event == '=') {
            if (f.size() < 10)
                continue;
            line.host = Unescape(f[6]);
            line.address = f[7];
            line.port = std::stoi(f[8]);
            line.txt = TxtItems(f[9]);
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// m_dir is built from the member m_hostName because the parameter has been moved from by then.
// This relies on the header declaring m_hostName before m_dir.
DaemonHost::DaemonHost(std::string ns, std::string hostName, std::vector<std::string> serverSettings)
    : m_ns(std::move(ns)), m_hostName(std::move(hostName)),
      m_dir(LanEnv::Get().WorkDir() + "/dnssd-" + m_hostName), m_settings(std::move(serverSettings))
{
    Run(m_ns, {Script(), "bus", m_dir});
    m_busPid = ReadPid(m_dir + "/bus.pid");
    StartAvahi();
}

DaemonHost::~DaemonHost()
{
    ResumeAvahi(); // a stopped daemon would not see the SIGTERM
    // The daemon ends before the bus it is connected to. SIGTERM lets it say goodbye for its
    // services, which the SIGKILL in KillAvahi does not.
    StopPid(m_avahiPid, SIGTERM);
    StopPid(m_busPid, SIGTERM);
}

std::string DaemonHost::BusAddress() const { return "unix:path=" + m_dir + "/bus.socket"; }

// Also serves as a restart after KillAvahi: the bus kept running, so BusAddress() stays valid and
// only the daemon's PID is read anew.
void DaemonHost::StartAvahi()
{
    std::vector<std::string> argv{Script(), "avahi", m_dir, m_hostName};
    argv.insert(argv.end(), m_settings.begin(), m_settings.end());
    Run(m_ns, argv);
    m_avahiPid = ReadPid(m_dir + "/avahi.pid");
}

void DaemonHost::KillAvahi() { StopPid(m_avahiPid, SIGKILL); }

void DaemonHost::PutServiceFile(const std::string& name, const std::string& xml)
{
    const std::string path = m_dir + "/services/" + name + ".service";
    {
        std::ofstream out(path + ".new");
        out << xml;
        if (!out.flush())
            throw std::runtime_error("cannot write " + path + ".new");
    }
    // The rename replaces an older file of that name in one step, so a daemon reading the folder
    // finds either the old text or the new one. Until then the ".new" ending keeps avahi-daemon
    // from loading it.
    if (std::rename((path + ".new").c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename to " + path);
}

void DaemonHost::RemoveServiceFile(const std::string& name)
{
    const std::string path = m_dir + "/services/" + name + ".service";
    if (std::remove(path.c_str()) != 0)
        throw std::runtime_error("cannot remove " + path);
}

void DaemonHost::ReloadServices()
{
    // After KillAvahi the PID is -1, and kill(-1, ...) would signal every process the test has the
    // right to signal.
    if (m_avahiPid > 1)
        kill(m_avahiPid, SIGHUP);
}

void DaemonHost::PauseAvahi()
{
    if (m_avahiPid > 1)
        kill(m_avahiPid, SIGSTOP);
}

void DaemonHost::ResumeAvahi()
{
    if (m_avahiPid > 1)
        kill(m_avahiPid, SIGCONT);
}

// Polls Gone() because waitpid() works only for children. The PID is taken by reference and reset
// to -1, so a second call, such as the destructor's after KillAvahi, returns at once and cannot
// hit a process that got the same number later.
void DaemonHost::StopPid(pid_t& pid, int signal)
{
    if (pid <= 1)
        return;
    kill(pid, signal);
    if (!nasscout::test::WaitUntil([&] { return Gone(pid); }, std::chrono::seconds(5)))
        kill(pid, SIGKILL);
    pid = -1;
}

FarBrowser::FarBrowser(const DaemonHost& host)
{
    // Env() ends with the variable assignment, so the words added below are the command env runs.
    // The -k keeps types as "_smb._tcp" instead of readable names, which At() compares against.
    std::vector<std::string> argv = host.Env();
    // stdbuf: the lines must reach the file as they come.
    argv.insert(argv.end(), {"stdbuf", "-oL", "avahi-browse", "-a", "-p", "-r", "-k"});
    m_process = nasscout::lan::Spawn(host.Ns(), argv, "avahi-browse");
}

std::vector<BrowseLine> FarBrowser::Lines() const { return ParseBrowseOutput(m_process.Stdout()); }

// Replays the events in order, so the latest '=' wins and a '-' removes it. '+' lines carry no
// address yet and are passed over. The key has no interface or protocol in it, so a service seen
// over several counts once.
std::map<std::string, BrowseLine> FarBrowser::Current() const
{
    std::map<std::string, BrowseLine> now;
    for (const BrowseLine& line : Lines()) {
        const std::string key = line.name + "|" + line.type;
        if (line.event == '=')
            now[key] = line;
        else if (line.event == '-')
            now.erase(key);
    }
    return now;
}

std::vector<BrowseLine> FarBrowser::At(const std::string& type, const std::string& address) const
{
    std::vector<BrowseLine> found;
    for (const auto& entry : Current())
        if (entry.second.type == type && entry.second.address == address)
            found.push_back(entry.second);
    return found;
}

// The counts must match exactly, so a service announced twice under different names fails this
// too. NoneAt is not its opposite: with only one of the two types present, both return false.
bool FarBrowser::BothAt(const std::string& address, std::size_t count) const
{
    return At("_smb._tcp", address).size() == count && At("_http._tcp", address).size() == count;
}

bool FarBrowser::NoneAt(const std::string& address) const
{
    return At("_smb._tcp", address).empty() && At("_http._tcp", address).empty();
}

std::string FarBrowser::Output() const { return m_process.Stdout() + m_process.Stderr(); }

bool HasTxt(const BrowseLine& line, const std::string& item)
{
    return std::find(line.txt.begin(), line.txt.end(), item) != line.txt.end();
}

// The type and the TXT items go in as they are, so '&' or '<' in them must already be written as
// XML entities. avahi-daemon puts its host name in place of %h.
std::string ServiceXml(const std::string& type, int port, const std::vector<std::string>& txt)
{
    std::string xml = "<?xml version=\"1.0\" standalone='no'?>\n"
                      "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
                      "<service-group>\n"
                      "  <name replace-wildcards=\"yes\">%h</name>\n"
                      "  <service>\n"
                      "    <type>" +
                      type + "</type>\n    <port>" + std::to_string(port) + "</port>\n";
    for (const std::string& item : txt)
        xml += "    <txt-record>" + item + "</txt-record>\n";
    return xml + "  </service>\n</service-group>\n";
}

// The exit status is not looked at: only a line of the form name, tab, address counts, so a failed
// lookup ends as the empty string.
std::string ResolveHostName(const DaemonHost& host, const std::string& name)
{
    std::vector<std::string> argv = host.Env();
    argv.insert(argv.end(), {"avahi-resolve", "-4", "-n", name});
    nasscout::lan::RunResult r = nasscout::lan::RunIn(host.Ns(), argv, Millis(10000));
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() == 2 && strcasecmp(f[0].c_str(), name.c_str()) == 0)
            return f[1];
    }
    return "";
}

nasscout::lan::Process StartFlood(const DaemonHost& host, int count, const std::string& type)
{
    std::vector<std::string> argv = host.Env();
    argv.insert(argv.end(), {NASSCOUT_DNSSD_FLOOD, std::to_string(count), type});
    nasscout::lan::Process flood = nasscout::lan::Spawn(host.Ns(), argv, "dnssd-flood");
    // The flood prints this word only when its last group is established, so seeing it means that
    // all services are out. They last as long as the returned process runs.
    if (!flood.WaitForStderr("established", std::chrono::seconds(60)))
        throw std::runtime_error("dnssd-flood: " + flood.Stderr());
    return flood;
}

void DnsSdLanTest::SetUp()
{
    const nasscout::lan::LanEnv& lan = nasscout::lan::LanEnv::Get();
    finder.reset(new DaemonHost("", "finder-" + lan.RunId()));
    desktop.reset(new DaemonHost(lan.Devices().back().ns, "desktop-" + lan.RunId()));
    browser.reset(new FarBrowser(*desktop));
    // Replaces the address an earlier test left behind. The browser above is unaffected, as Env()
    // names the desktop's bus for it.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", finder->BusAddress().c_str(), 1);
}

} // namespace dnssdlan
