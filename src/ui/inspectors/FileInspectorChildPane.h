#pragma once
// The base of every pane of the file inspector. A pane is not a widget: it
// builds its sections (and any other views) once, in its constructor,
// keeps them for its life (made with own(), deleted with the pane), and
// hands them to its host when asked, refilling its controls from the
// current selection each time its mainContentViews() is called.
//
// A subclass also adopts SectionedInspectorDataSource (and
// MultiPaneInspectorDataSource for pages, a footer listener for a footer
// button). Its controls carry object names; outletNames() lists those it
// relies on, so that a test can check that each pane has them all.
#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace pelorin {

class FileInspectorPane;

class FileInspectorChildPane : public QObject {
    Q_OBJECT
public:
    // The padding above a single-page pane's first section, and above a
    // pane with pages (the default).
    static constexpr double topPaddingForSinglePane = 52;
    static constexpr double topPaddingForMultiPane = 2;
    // The least height of a section showing a table of linked files.
    static constexpr int minimumHeightOfLinkedFilesSectionViews = 56;

    // `interfaceName`: the pane's name in the factory ("iFolder", "iSass"...).
    FileInspectorChildPane(std::string interfaceName, FileInspectorPane& parentController);
    ~FileInspectorChildPane() override;
    FileInspectorChildPane(const FileInspectorChildPane&) = delete;
    FileInspectorChildPane& operator=(const FileInspectorChildPane&) = delete;

    const std::string& interfaceName() const { return interfaceName_; }
    FileInspectorPane& parentController() const { return parent_; }

    double topPaddingForScrollablePanes() const { return topPadding_; }
    void setTopPaddingForScrollablePanes(double padding) { topPadding_ = padding; }

    // The object names of the controls the pane relies on.
    virtual std::vector<QString> outletNames() const { return {}; }
    // Those of outletNames() that no view of the pane carries.
    std::vector<QString> missingOutlets() const;
    // The pane's control of that name, or null.
    QWidget* outlet(const QString& name) const;

protected:
    // Keeps `view` (made without a parent) for the pane's life.
    template <class View>
    View* own(View* view) {
        views_.emplace_back(view);
        return view;
    }

private:
    std::string interfaceName_;
    FileInspectorPane& parent_;
    double topPadding_ = topPaddingForMultiPane;
    std::vector<QPointer<QWidget>> views_;
};

}  // namespace pelorin
