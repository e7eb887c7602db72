#pragma once
// A file option pane of the file inspector, made from its table
// (FileOptionPaneSpecs): the sections of the selected files' options with
// their controls, the image panes' preview and file information above
// them, and on "Linked Files" the files the selected file takes in and the
// files that take it in (with its prepended and appended files for
// scripts).
//
// The pane keeps no model values: each mainContentViews() reads the
// selection afresh and sets every control; a control's change writes what
// it then shows to every selected file the pane keeps (OptionControls).
// The footer processes the selection through the host, or optimises the
// images after the re-optimisation question. Main thread only.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/inspectors/FileInspectorChildPane.h"
#include "ui/inspectors/FileInspectorFooterListeners.h"
#include "ui/inspectors/MultiPaneInspectorDataSource.h"
#include "ui/inspectors/SharedOutputSectionState.h"
#include "ui/inspectors/options/FileOptionPaneSpecs.h"
#include "ui/inspectors/options/ScriptLinkRules.h"

class QLabel;

namespace pelorin {

class FileInspectorPaneFactory;
class ImageInspectorHeroView;
class LPFile;
class LPFilesystemItem;
class InspectorPaneSectionView;
class LinkedFilesListView;
class ManagedObject;
class OptionControls;

// What the panes reach beyond the host's services.
struct FileOptionPaneHooks {
    // Starts a task group optimising these images.
    std::function<void(const std::vector<LPFilesystemItem*>&)> optimizeImages;
    // Starts a task group checking these scripts' syntax.
    std::function<void(const std::vector<LPFilesystemItem*>&)> checkSyntax;
    // Shows the preview of the selection (a double click on an image).
    std::function<void()> showPreview;
    // Opens the help page (the link alert's "Help").
    std::function<void()> openHelp;
};

class FileOptionPane : public FileInspectorChildPane {
public:
    FileOptionPane(const FileOptionPaneSpec& spec, FileInspectorPane& parent, FileOptionPaneHooks hooks);
    ~FileOptionPane() override;

    const FileOptionPaneSpec& spec() const { return spec_; }
    // The selected items the pane keeps, in selection order.
    std::vector<ManagedObject*> keptFiles() const;
    std::vector<QString> outletNames() const override;
    ImageInspectorHeroView* preview() const { return preview_; }

    // The link tables of a script pane: whether files (or a row of the
    // other table) may be dropped; making or moving the links of the
    // selected file (type 0 prepends, 1 appends) at a row; removing the
    // links of rows made by hand. Each change reloads the files list and
    // presents the inspector again.
    bool canDropLinks(ScriptLinkDragSource source, const QStringList& paths) const;
    bool dropLinks(int type, ScriptLinkDragSource source, const QStringList& paths, int row, int draggedRow);
    void removeLinks(int type, const std::vector<int>& rows);

protected:
    // The sections of a page (0: the options), filled from the model.
    std::vector<InspectorPaneSectionView*> sectionsOfPage(int page);
    SectionedInspectorPaneType typeOfPage(int page) const;
    // The titles of the pane's pages, from its table.
    std::vector<QString> paneTitles() const;
    QWidget* footerOfPage(int page) const;
    void pressPrimary();
    void pressSecondary();

private:
    InspectorPaneSectionView* makeSection(const std::string& objectName, const std::string& title,
                                          QWidget* content);
    void buildImageInfo();
    InspectorPaneSectionView* tsConfigPlaceholder();
    void buildSvgPlugins(QWidget* into);
    void buildLinkedFiles();
    std::vector<InspectorPaneSectionView*> optionSections();
    std::vector<InspectorPaneSectionView*> linkedFileSections();
    void refreshWebpPresetMenus(const ManagedObject& first);
    void presentImageInfo(const std::vector<const ManagedObject*>& files);
    void showReductionHelp(bool shown);
    void presentMixedImageInfo(const std::vector<const ManagedObject*>& files, const std::optional<std::string>& path);
    void presentSvgPlugins(const std::vector<const ManagedObject*>& files);
    void writeSvgPlugin(int bit, bool on);
    LPFile* selectedFile() const;
    // A double click on a linked file: opens it or reveals it, as the
    // "doubleClickActionType" default says (1 open, 0 reveal, else nothing).
    void openLinkedFile(const QString& path) const;
    // A script's row's check box: whether the syntax check follows its link.
    void setSyntaxCheckingOfRow(LinkedFilesListView& list, int row, bool on);
    bool isCoffeeScript() const;
    void nameLosslessQuality();
    // Whether the footer has a second button, "Check Syntax".
    bool checksSyntax() const;
    void refreshAfterLinkChange();
    SharedOutputSectionRequest outputRequest(const std::vector<ManagedObject*>& files) const;

    const FileOptionPaneSpec& spec_;
    FileOptionPaneHooks hooks_;
    std::vector<std::unique_ptr<OptionControls>> controls_;
    // The presets whose slider sets the compression effort.
    std::set<QString> losslessPresets_;
    std::vector<InspectorPaneSectionView*> optionViews_;  // by spec section
    InspectorPaneSectionView* thumbnailSection_ = nullptr;
    InspectorPaneSectionView* tsConfigPlaceholder_ = nullptr;
    InspectorPaneSectionView* infoSection_ = nullptr;
    ImageInspectorHeroView* preview_ = nullptr;
    std::vector<std::pair<int, QWidget*>> pluginBoxes_;
    InspectorPaneSectionView* importsSection_ = nullptr;
    InspectorPaneSectionView* importedBySection_ = nullptr;
    InspectorPaneSectionView* prependsSection_ = nullptr;
    InspectorPaneSectionView* appendsSection_ = nullptr;
};

// A pane of one page (JSON, Haml, SVG and the images).
class SinglePageFileOptionPane final : public FileOptionPane,
                                       public SectionedInspectorDataSource,
                                       public FileInspectorSingleButtonFooterListener {
public:
    using FileOptionPane::FileOptionPane;
    SectionedInspectorPaneType typeOfPane() override { return typeOfPage(0); }
    std::vector<InspectorPaneSectionView*> mainContentViews() override { return sectionsOfPage(0); }
    QWidget* footerView() override { return footerOfPage(0); }
    void didPressPrimaryFooterButton() override { pressPrimary(); }
};

// A pane with the pages "Options" and "Linked Files", answering to the
// footer `Footer` (one button, or two).
template <class Footer>
class PagedFileOptionPaneOf : public FileOptionPane, public MultiPaneInspectorDataSource, public Footer {
public:
    using FileOptionPane::FileOptionPane;
    std::vector<QString> orderedPaneTitles() const override { return paneTitles(); }
    int indexOfActivePane() const override { return page_; }
    void setIndexOfActivePane(int index) override { page_ = index; }
    SectionedInspectorPaneType typeOfPane() override { return typeOfPage(page_); }
    std::vector<InspectorPaneSectionView*> mainContentViews() override { return sectionsOfPage(page_); }
    QWidget* footerView() override { return footerOfPage(page_); }
    void didPressPrimaryFooterButton() override { pressPrimary(); }

private:
    int page_ = 0;
};

class PagedFileOptionPane final : public PagedFileOptionPaneOf<FileInspectorSingleButtonFooterListener> {
public:
    using PagedFileOptionPaneOf::PagedFileOptionPaneOf;
};

// The JavaScript pane: pages, and a second footer button, "Check Syntax".
class ScriptFileOptionPane final : public PagedFileOptionPaneOf<FileInspectorDualButtonFooterListener> {
public:
    using PagedFileOptionPaneOf::PagedFileOptionPaneOf;
    void didPressSecondaryFooterButton() override { pressSecondary(); }
};

// The pane of a table, of the class its pages and footer ask for.
std::unique_ptr<FileInspectorChildPane> makeFileOptionPane(const FileOptionPaneSpec& spec,
                                                           FileInspectorPane& parent,
                                                           FileOptionPaneHooks hooks = {});
// Registers a maker for every file option pane ("iCSS", "iSass" ... "iImage").
void registerFileOptionPanes(FileInspectorPaneFactory& factory, const FileOptionPaneHooks& hooks = {});

}  // namespace pelorin
