#pragma once
// The Browsers pane of the Preferences window: the browser previews open
// in when the application's default is asked for ("previewBrowserID":
// "previewBrowser.systemDefault" or a browser's desktop entry), and which
// events of one previewing page are replayed in the others
// ("browserSyncEnabled", and the mask "browserSyncEvents": 1 click, 2
// input, 8 focus, 16 blur, 32 key down, 64 key up). The pop-up and the
// boxes are set when the pane is made; a click on any event box stores
// the mask of all six. Main thread only.
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "preview/PreviewBrowser.h"

class QCheckBox;
class QComboBox;

namespace pelorin {

class UserDefaults;

class BrowsersPrefPane : public QWidget {
    Q_OBJECT

public:
    struct SyncEvent {
        std::int64_t bit;
        const char* outlet;
        const char* title;
    };
    static const std::array<SyncEvent, 6>& syncEvents();

    // `browsers`: the installed browsers offered after the system default.
    BrowsersPrefPane(UserDefaults& defaults, const std::vector<PreviewBrowser::Installed>& browsers,
                     QWidget* parent = nullptr);
    ~BrowsersPrefPane() override;

    // The item of the pop-up picked.
    void previewBrowserChosen(int index);
    // An event box clicked: the mask of the six boxes stored.
    void syncEventCheckboxAction();

private:
    UserDefaults& defaults_;
    QComboBox* previewBrowserPopUpButton_ = nullptr;
    QCheckBox* browserSyncCheckbox_ = nullptr;
    std::array<QCheckBox*, 6> eventBoxes_{};
};

}  // namespace pelorin
