#pragma once
// The pane of files of the other kind: whether cache busting runs on them
// and when the HTML minifier does, the shared Output section, and a footer
// button that processes them.
#include <QString>

#include <optional>
#include <string>

#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/FileInspectorFooterListeners.h"
#include "ui/inspectors/SectionedInspectorDataSource.h"

class QCheckBox;
class QComboBox;

namespace pelorin {

class InspectorPaneSectionView;
class LinkButton;

class OtherFileInspectorPane : public FileInspectorChildPane,
                               public SectionedInspectorDataSource,
                               public FileInspectorSingleButtonFooterListener {
    Q_OBJECT
public:
    static constexpr const char* paneName = "iOther";
    // The settings category of the hooks.
    static constexpr int hooksCategory = 4;

    // The options section's title for one file: its extension as written
    // in its name, then " File" ("html File"; " File" without an
    // extension), "Generic File" without a path.
    static QString singleFileTitle(const std::optional<std::string>& path);
    explicit OtherFileInspectorPane(FileInspectorPane& host);

    std::vector<InspectorPaneSectionView*> mainContentViews() override;
    QWidget* footerView() override;
    void didPressPrimaryFooterButton() override;
    std::vector<QString> outletNames() const override {
        return {"fileOptionsSectionView", "cacheBusterCheckbox", "minifyPopUpButton", "editHooksLinkButton"};
    }

    void minifyPopUpButtonAction();
    void cacheBusterCheckboxAction();

private:
    InspectorPaneSectionView* section_;
    QCheckBox* cacheBuster_;
    QComboBox* minify_;
    LinkButton* hooks_;
};

}  // namespace pelorin
