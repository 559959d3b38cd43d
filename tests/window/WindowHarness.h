// The real window from its layout, started as main() starts it, inside the
// test's isolated network namespace; a probe worker in the library's worker
// table records every search the window sends.
#pragma once

#include "../language/QtTestSupport.h"

#include "AppDelegate.h"
#include "MainWindow.h"
#include "MainWindowTestPeer.h"
#include "Mnemonics.h"
#include "PreferredLanguage.h"
#include "UrlOpener.h"
#include "ui_MainWindow.h"

#include "DeviceSearchInterface.h"
#include "SearchDeviceHandle/SearchDeviceClient.h"
#include "SearchDeviceThread/SearchDeviceThread.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nasscout::test {

// The requests a probe was asked to send: written on the window's search
// thread, read by the test.
class SentRequests {
  public:
    void add(QByteArray request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }
    QByteArray front() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.empty() ? QByteArray() : m_requests.front();
    }
    QByteArray back() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.empty() ? QByteArray() : m_requests.back();
    }
    std::vector<QByteArray> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
};

// A worker without a socket: it only remembers the requests it was asked to send.
class SearchProbe : public CSearchDeviceThread {
  public:
    int SendSearchCommandToDevice(dhcppacket& packet) override
    {
        requests.add(QByteArray(reinterpret_cast<const char*>(&packet), int(sizeof packet)));
        return 0;
    }
    SentRequests requests;
};

inline SearchProbe& InstallSearchProbe()
{
    static SearchProbe* probe = [] {
        auto* p = new SearchProbe; // workers are never freed
        IPANDSEARCHTHREAD row;
        row.setvalue("", p);
        CSearchDeviceClient::m_vSearchDeviceThread.push_back(row);
        return p;
    }();
    return *probe;
}

inline deviceinfo MakeRecord(const char* ip, const char* host, const char* product,
                             const char* factory = "ZORVA", int type = 1, const char* id = nullptr)
{
    deviceinfo record;
    std::snprintf(record.id, sizeof record.id, "%s", id != nullptr ? id : ip);
    std::snprintf(record.ip, sizeof record.ip, "%s", ip);
    std::snprintf(record.host, sizeof record.host, "%s", host);
    std::snprintf(record.product, sizeof record.product, "%s", product);
    std::snprintf(record.factory, sizeof record.factory, "%s", factory);
    record.type = type;
    return record;
}

// As a worker's receive thread hands a record over.
inline void Feed(const std::vector<deviceinfo>& records)
{
    std::thread worker([records] {
        for (deviceinfo record : records)
            CDeviceSearchInterface::SearchDeviceRecallHandle(&record, 1900);
    });
    worker.join();
}

// A button's caption as read, without its mnemonic marker.
inline QString Caption(const QAbstractButton* button) { return WithoutMnemonic(button->text()); }

// Points the resource lookup at one directory (share/nasscout inside it) and
// the preferred language at one code; the destructor puts both back, so the
// next test in the same process starts clean.
class TestResources {
  public:
    explicit TestResources(const char* language = "en",
                           const QString& dataDir = QStringLiteral(NASSCOUT_BUILD_SHARE))
    {
        for (const char* name : {"XDG_DATA_DIRS", "XDG_DATA_HOME"})
            if (const char* value = std::getenv(name))
                m_saved.emplace_back(name, std::string(value));
            else
                m_saved.emplace_back(name, std::nullopt);
        setenv("XDG_DATA_DIRS", dataDir.toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", "/nonexistent-nasscout-data-home", 1);
        SetCommandLineLanguage(language);
        SetRememberedLanguage("");
    }
    ~TestResources()
    {
        for (const auto& [name, value] : m_saved)
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        SetCommandLineLanguage("");
        SetRememberedLanguage("");
    }
    TestResources(const TestResources&) = delete;
    TestResources& operator=(const TestResources&) = delete;

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// Acts on the next modal Dialog that opens within 10 s; the text act returns
// is in seen afterwards, which stays empty while none has opened.
template <typename Dialog>
void OnNextDialog(std::function<QString(Dialog&)> act, std::shared_ptr<QString> seen, int triesLeft = 200)
{
    QTimer::singleShot(50, [act, seen, triesLeft] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            *seen = act(*dialog);
        else if (triesLeft > 1)
            OnNextDialog<Dialog>(act, seen, triesLeft - 1); // not open yet
    });
}

// Types text into the next input dialog and accepts it, or cancels it;
// "input:" and its label once answered.
inline std::shared_ptr<QString> AnswerNextInput(const QString& text, bool accept = true)
{
    auto seen = std::make_shared<QString>();
    OnNextDialog<QInputDialog>(
        [text, accept](QInputDialog& input) {
            const QString label = input.labelText();
            input.setTextValue(text);
            accept ? input.accept() : input.reject();
            return QStringLiteral("input:") + label;
        },
        seen);
    return seen;
}

// Closes the next message box; "box:" and its text once closed. then, when
// given, runs once it is closed (to answer what comes after the box).
inline std::shared_ptr<QString> CloseNextBox(std::function<void()> then = {})
{
    auto seen = std::make_shared<QString>();
    OnNextDialog<QMessageBox>(
        [then](QMessageBox& box) {
            const QString text = box.text();
            box.accept();
            if (then)
                then();
            return QStringLiteral("box:") + text;
        },
        seen);
    return seen;
}

// The URLs a window's opener is given, caught as it starts to open them.
class CaughtUrls : public QObject {
  public:
    QList<QUrl> urls;
    void From(UrlOpener& opener)
    {
        QObject::connect(&opener, &UrlOpener::opening, this, [this](const QUrl& url) { urls.append(url); });
    }
};

// An opener in directory that runs body (sh) in place of xdg-open; "$1" is the URL.
inline QString FakeOpener(const QString& directory, const QString& body)
{
    const QString path = directory + QStringLiteral("/opener");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    script.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The window as main() builds it: the delegate wakes first, then the window's
// start-up (language load, library, first search, timer).
struct StartedWindow {
    MainWindow window;
    MainWindowTestPeer peer{window};
    AppDelegate delegate{&window};
    // settingsFile: where the window keeps its size and columns; tests give a
    // temporary one, so that no test sees another's.
    // memory: where the window remembers the devices it found; none by default.
    explicit StartedWindow(const QString& settingsFile, const std::string& memory = std::string())
        : window(settingsFile)
    {
        // Never the desktop's opener: a test that opens a URL opens nothing.
        peer.opener().setProgram(QStringLiteral("true"));
        window.setDeviceMemory(memory);
        delegate.awakeFromNib();
        window.awakeFromNib();
        // The library starts on the window's search thread; the tests' stand-ins
        // for its receive threads come after it, as the real ones do.
        WaitUntil([this] { return peer.search().settled(); });
    }
    const Ui::MainWindow& ui() const { return peer.ui(); }
};

} // namespace nasscout::test
