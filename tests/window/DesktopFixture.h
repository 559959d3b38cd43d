// The started window for the cases of its desktop conventions (keys, status
// line, menus, layout): a language of the case's choosing and a settings file
// the case may fill before the start.
#pragma once

#include "WindowHarness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace nasscout::test {

class DesktopFixture : public ::testing::Test {
  protected:
    void TearDown() override
    {
        app.reset();
        resources.reset();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        QCoreApplication::processEvents();
    }

    // The window as main() starts it, once its language file is read; the
    // countdown's timer is left to the case.
    void Start(const char* language = "en")
    {
        EnsureApplication();
        InstallSearchProbe().requests.clear();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        resources.emplace(language);
        app = std::make_unique<StartedWindow>(SettingsFile());
        p = &app->peer;
        p->mytimer().stop();
        app->window.show();
        ASSERT_TRUE(WaitUntil(
            [this] { return p->parseOperation() != nullptr && p->parseOperation()->isFinished(); }));
        QCoreApplication::processEvents();
    }
    QString SettingsFile() const { return settings.filePath(QStringLiteral("nasscout.conf")); }
    void FinishCountdown()
    {
        while (!p->finished())
            app->window.getDeviceList();
    }
    int Rows() const { return p->ui().tableview->model()->rowCount(); }
    QString Cell(int row, int column) const
    {
        QAbstractItemModel* model = p->ui().tableview->model();
        return model->data(model->index(row, column)).toString();
    }
    void FeedAndWait(const std::vector<deviceinfo>& records, int rows)
    {
        Feed(records);
        ASSERT_TRUE(WaitUntil([&] { return Rows() == rows; })) << Rows();
    }

    QTemporaryDir settings;
    std::optional<TestResources> resources;
    std::unique_ptr<StartedWindow> app;
    MainWindowTestPeer* p = nullptr;
};

} // namespace nasscout::test
