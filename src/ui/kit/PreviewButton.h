#pragma once
// The command pane's preview button: a freestanding image button showing
// "preview-button" against its top edge. A click sends clicked(),
// the pane's preview command; holding it for 0.4 seconds, or dragging,
// pops up the installed browsers instead, and choosing one previews there
// (previewInBrowser). A release while the menu is up sends nothing.
#include <functional>
#include <string>
#include <vector>

#include "preview/PreviewBrowser.h"
#include "ui/kit/FreestandingImageButton.h"

class QMenu;

namespace pelorin {

class PreviewButton : public FreestandingImageButton {
    Q_OBJECT
public:
    static constexpr int holdMilliseconds = 400;

    explicit PreviewButton(QWidget* parent = nullptr);

    // The browsers offered (none until given).
    void setBrowsers(std::function<std::vector<PreviewBrowser::Installed>()> browsers);
    // Opens the preview in the browser chosen from the menu (the window
    // gives the server controller's previewInBrowser with the address type
    // chosen in the preferences).
    void setPreviewInBrowser(std::function<void(const PreviewBrowser&)> preview);

    // The browsers menu while it is up.
    QMenu* browsersMenu() const { return menu_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showMenu();
    void menuDidClose();

    QMenu* menu_ = nullptr;
    bool isMouseDown_ = false;
    std::function<std::vector<PreviewBrowser::Installed>()> browsers_;
    std::function<void(const PreviewBrowser&)> previewInBrowser_;
};

}  // namespace pelorin
