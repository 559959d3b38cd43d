/*
 * Builds the main window from its layout and wires it to a controller and a delegate.
 * LoadMainWindow finds the widgets by name, stores plain pointers to them in the controller,
 * connects the signals and only then wakes both objects, so their start-up code can use the
 * widgets. The returned struct owns all three objects, and its destructor takes the window down
 * last.
 */
#include "ApplicationMain.h"

#include "AppDelegate.h"
#include "Controller.h"
#include "ui_MainWindow.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include <cstdio>
#include <cstdlib>

namespace {

// Matches a descendant by both type and object name, so a widget renamed or retyped in the layout
// stops the program here instead of leaving a null pointer for later code.
template <typename Widget> Widget* Outlet(QWidget* window, const char* name)
{
    auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        // The layout ships with the program; a missing outlet is a broken build.
        std::fprintf(stderr, "nasscout: the window layout has no %s\n", name);
        std::abort();
    }
    return widget;
}

// Closing the window ends the process.
class CloseWatcher : public QObject {
  public:
    CloseWatcher(Controller* controller, QObject* parent) : QObject(parent), m_controller(controller) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_controller->windowWillClose();
        // The base version returns false, which lets the close event go on to the window itself.
        return QObject::eventFilter(watched, event);
    }

  private:
    Controller* m_controller;
};

} // namespace

// Defined here, where the three types are complete: the header only declares them, and unique_ptr
// must be able to delete them.
LoadedApplication::LoadedApplication() = default;
// Moves pass on heap pointers only, so the addresses held by the connections and the close watcher
// stay valid when LoadMainWindow returns its result.
LoadedApplication::LoadedApplication(LoadedApplication&&) noexcept = default;
LoadedApplication& LoadedApplication::operator=(LoadedApplication&&) noexcept = default;
LoadedApplication::~LoadedApplication()
{
    // The controller refers to the window's widgets: it goes first.
    controller.reset();
    delegate.reset();
    window.reset();
}

std::unique_ptr<QMainWindow> LoadWindowLayout()
{
    auto window = std::make_unique<QMainWindow>();
    // Only a holder of widget pointers: the widgets belong to the window and outlive it, to be
    // found later by name.
    Ui::MainWindow layout;
    layout.setupUi(window.get());
    return window;
}

LoadedApplication LoadMainWindow()
{
    LoadedApplication app;
    app.window = LoadWindowLayout();

    app.delegate = std::make_unique<AppDelegate>();
    app.controller = std::make_unique<Controller>();
    AppDelegate& delegate = *app.delegate;
    Controller& controller = *app.controller;
    QMainWindow* window = app.window.get();

    delegate.window = window;
    controller.tableview = Outlet<QTableView>(window, "tableview");
    controller.loginbutton = Outlet<QPushButton>(window, "loginbutton");
    controller.refreshbutton = Outlet<QPushButton>(window, "refreshbutton");
    controller.storagebutton = Outlet<QPushButton>(window, "storagebutton");
    controller.countdownField = Outlet<QLabel>(window, "countdownField");
    controller.deviceListField = Outlet<QLabel>(window, "deviceListField");
    controller.array_controller = new ArrayController(&controller);
    controller.array_controller->attach(controller.tableview);

    QObject::connect(controller.loginbutton, &QPushButton::clicked, &controller, &Controller::onLogin);
    QObject::connect(controller.storagebutton, &QPushButton::clicked, &controller,
                     &Controller::onGotoStorage);
    QObject::connect(controller.refreshbutton, &QPushButton::clicked, &controller, &Controller::onRefreash);
    QObject::connect(controller.tableview, &QTableView::doubleClicked, &controller,
                     &Controller::onTableviewDoubleClicked);
    QObject::connect(controller.tableview->horizontalHeader(), &QHeaderView::sortIndicatorChanged,
                     &controller, &Controller::tableViewSortDescriptorsDidChange);
    auto* copy = new QShortcut(QKeySequence::Copy, window);
    copy->setContext(Qt::WindowShortcut);
    QObject::connect(copy, &QShortcut::activated, &controller, &Controller::copySelectedAddress);
    window->installEventFilter(new CloseWatcher(&controller, window));

    delegate.awakeFromNib();
    controller.awakeFromNib();
    return app;
}
