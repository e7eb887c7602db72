#pragma once
// One file option pane, made from its table (FileOptionPaneSpecs): the
// sections of the selected files' options with their controls, and for the
// image panes the preview and the file information above them.
//
// The pane keeps no model values: present() reads the selection afresh and
// sets every control; a control's change writes what it then shows to every
// selected file the pane keeps (OptionControls). The footer's action
// (processing, or optimising images with the re-optimisation question) goes
// through the pane's environment. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/ManagedObject.h"
#include "ui/inspectors/options/FileOptionPaneSpecs.h"

class QLabel;

namespace pelorin {

class ImageInspectorHeroView;
class LPFilesystemItem;
class ObjectContext;
class OptionControls;
class UserDefaults;

// What a pane needs from the window around it.
struct FileOptionPaneEnvironment {
    ObjectContext* context = nullptr;  // the main context
    UserDefaults* defaults = nullptr;
    // The files list's selection, in row order.
    std::function<std::vector<LPFilesystemItem*>()> selection;
    // Processes the selection with the verb (the file inspector's action).
    std::function<void(FileOptionTerm)> processSelection;
    // Starts a task group of images to optimise.
    std::function<void(const std::vector<LPFilesystemItem*>&)> optimizeImages;
    // Asks the inspector to present its pane again (after a change that
    // alters what the output section offers).
    std::function<void()> updateInspector;
    // Opens the preview of the selection (a double click on the image).
    std::function<void()> showPreview;
};

class FileOptionPane : public QWidget {
public:
    FileOptionPane(const FileOptionPaneSpec& spec, FileOptionPaneEnvironment environment, QWidget* parent = nullptr);
    ~FileOptionPane() override;

    const FileOptionPaneSpec& spec() const { return spec_; }
    // The selected items the pane keeps, in selection order.
    std::vector<ManagedObject*> keptFiles() const;
    // Reads the selection and the model and sets every control and text;
    // answers whether the pane has anything to show (a kept file).
    bool present();
    // The sections present() filled, in order, for the inspector to stack.
    std::vector<QWidget*> mainContentViews() const;
    // The badge of the options section: the count of kept files, none for one.
    std::string badge() const;
    // The processing button's title for the kept files ("Compile", "Compile All").
    std::string primaryButtonTitle() const;
    // The footer's action: processes the selection, or optimises the images.
    void pressPrimaryButton();

    OptionControls* controls(std::size_t section) const;
    ImageInspectorHeroView* preview() const { return preview_; }

private:
    QWidget* makeSection(const std::string& objectName, const std::string& title, QWidget* content);
    void buildImageInfo();
    void buildSvgPlugins(QWidget* section);
    void presentImageInfo(const std::vector<const ManagedObject*>& files);
    void presentSvgPlugins(const std::vector<const ManagedObject*>& files);
    void writeSvgPlugin(int bit, bool on);

    const FileOptionPaneSpec& spec_;
    FileOptionPaneEnvironment env_;
    std::vector<std::unique_ptr<OptionControls>> controls_;
    std::vector<QWidget*> sections_;
    std::vector<QLabel*> badges_;
    ImageInspectorHeroView* preview_ = nullptr;
    QWidget* thumbnailSection_ = nullptr;
    QWidget* infoSection_ = nullptr;
    std::vector<std::pair<int, QWidget*>> pluginBoxes_;
    std::size_t keptCount_ = 0;
};

}  // namespace pelorin
