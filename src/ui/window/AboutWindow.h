#pragma once
// The About window: the application's version, its credits, and the list
// of the components that ship in the engines folder with their credit
// lines, home pages and versions, in three sections chosen with a
// segmented control. The list is built the first time it is shown, and its
// version look-ups start then, once; later visits show whatever versions
// have arrived. One window for the whole run. Main thread only.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace pelorin {

class AboutWindowEngineView;
class AutoBorderScrollView;

class AboutWindow : public QWidget {
    Q_OBJECT

public:
    enum Section { general = 0, credits = 1, components = 2 };

    // `engines`: the folder whose components the list shows.
    explicit AboutWindow(std::filesystem::path engines, QWidget* parent = nullptr);
    ~AboutWindow() override;

    // Shows the section (a number outside 0...2 is the general one) and
    // brings the window to the front.
    void showAboutWindow(int section);
    // The segmented control chose `index` (negative: nothing).
    void segmentedControlAction(int index);

    // "Version 3.0.0 — Build 37000" for a version and a build ("[Unknown]"
    // for an empty one).
    static QString versionLine(const QString& version, const QString& build);
    // The left edge of entry `index`'s row in a list `width` wide: entries
    // fill two columns row by row.
    static int rowX(int index, int width);

    // The list's rows, in order (empty until the list is first shown).
    std::vector<AboutWindowEngineView*> rows() const;
    // How many version look-ups were started.
    int versionLookUpsStarted() const { return lookUpsStarted_; }

private:
    void showSection();
    void buildComponentsList();
    void startVersionLookUps();

    std::filesystem::path engines_;
    Section activeSection_ = general;
    bool versionsLoaded_ = false;
    bool componentsViewIsAssembled_ = false;
    int lookUpsStarted_ = 0;
    QTabBar* segmentedControl_;
    QStackedWidget* containerView_;
    QWidget* generalView_;
    QLabel* appVersionLabel_;
    QWidget* creditsView_;
    AutoBorderScrollView* scrollView_;
    QWidget* componentsView_;
    std::vector<AboutWindowEngineView*> rows_;
    // The look-ups: what each row's version comes from.
    std::vector<std::function<std::string()>> resolvers_;
};

}  // namespace pelorin
