#pragma once
// The welcome page laid over the command pane: a local HTML page shown in a
// text browser that loads nothing from elsewhere. Its links name what they
// do ("pelorin3splash://pn**" and a word) and are handled here, through the
// desktop services; a click anywhere on the page then closes it. Folders
// dragged onto it go on to the main window below.
#include <QTextBrowser>

#include <functional>
#include <optional>
#include <string>

namespace pelorin {

class WelcomePage : public QTextBrowser {
    Q_OBJECT

public:
    // The page's addresses outside the application.
    static constexpr const char* socialPageURL = "https://mirrowdale.com/pelorin/follow/";
    static constexpr const char* tutorialVideosURL = "https://mirrowdale.com/pelorin/videos/";

    // `close` takes the page away (a click on it).
    WelcomePage(std::function<void()> close, QWidget* parent = nullptr);

    // The web address a link of the page opens, or none (an unknown or
    // malformed link, written to the log of the run).
    static std::optional<std::string> addressForLink(const QString& link);
    // Acts on a link of the page.
    static void followLink(const QString& link);

    // Only files of the page's own folder load.
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> close_;
};

}  // namespace pelorin
