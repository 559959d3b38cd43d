/*
 * Runs one list of widgets and caption keys through CaptionText twice, first for what screen
 * readers announce and then for the tooltips of the push buttons in it.
 */
#include "AccessibleNames.h"

#include "Captions.h"
#include "ui_MainWindow.h"

void ApplyAccessibleNames(const Ui::MainWindow& ui, const CaptionTable* captions)
{
    struct Accessible {
        QWidget* widget;
        const char* name;
        const char* description;
    };
    // The first key of a row doubles as its fallback text. "Log In" has no row in
    // kWindowCaptionKeys, so without a table entry CaptionText returns the key itself, and these
    // keys must stay readable English.
    const Accessible accessible[] = {
        {ui.tableview, "Device List", "Device List Description"},
        {ui.loginbutton, "Log In", "Log In Description"},
        {ui.storagebutton, "My storage", "My storage Description"},
        {ui.refreshbutton, "Refresh", "Refresh Description"},
        {ui.countdownField, "Search Time", "Search Time Description"},
        {ui.detailsField, "Details", "Details Description"},
        {ui.messageField, "Message", "Message Description"},
        {ui.copyUrlButton, "Copy URL", "Copy URL Description"},
        {ui.deviceListField, "Device List", "Device List Description"},
    };
    for (const Accessible& entry : accessible) {
        entry.widget->setAccessibleName(CaptionText(captions, entry.name));
        entry.widget->setAccessibleDescription(CaptionText(captions, entry.description));
    }
    for (const Accessible& entry : accessible)
        if (qobject_cast<QPushButton*>(entry.widget) != nullptr)
            entry.widget->setToolTip(CaptionText(captions, entry.description));
}
