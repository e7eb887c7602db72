/*
 * Drives an inspector pane from a FileOptionPaneSpec: the constructor builds sections, controls
 * and labels once, and each page request refills them from the current selection. sectionsOfPage()
 * leads to optionSections() or linkedFileSections(), which start from keptFiles(). Edits go the
 * other way: controls and plugin boxes write to the files, while link tables go through
 * ImportLinker and then refreshAfterLinkChange(), which makes the inspector ask again. Widgets are
 * found by object name, so names set while building must match those looked up while filling. The
 * functions at the end choose the pane class for a spec.
 */
#include "ui/inspectors/options/FileOptionPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include <webp/decode.h>

#include "indexing/ImportLinker.h"
#include "indexing/OutputRules.h"
#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/DesktopServices.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "shared/LPConstants.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/FileInspectorPaneFactory.h"
#include "ui/inspectors/ImportsTableCellView.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorPaneText.h"
#include "ui/inspectors/NoImportsView.h"
#include "ui/inspectors/options/ImageInspectorHeroView.h"
#include "ui/inspectors/options/ImageReoptimization.h"
#include "ui/inspectors/options/ImageSizeTexts.h"
#include "ui/inspectors/options/LinkedFilesListView.h"
#include "ui/inspectors/options/ScriptLinkListView.h"
#include "ui/kit/HelpButton.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/OptionControls.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ShieldCheckboxButton.h"
#include "ui/kit/WrappingCheckBox.h"

namespace pelorin {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Writes one decimal in the default locale and drops it when it is zero: with a decimal point,
// 12.34 gives "12.3" and 12.04 gives "12". Building the ending from decimalPoint() keeps the test
// working where the decimal sign is a comma.
std::string percentText(double value) {
    QString text = QLocale().toString(value, 'f', 1);
    const QString zero = QLocale().decimalPoint() + QStringLiteral("0");
    if (text.endsWith(zero)) text.chop(zero.size());
    return text.toStdString();
}

// The label shows "--" until a presenter finds it by this object name and sets its text, so a name
// changed here alone would leave the dashes standing. The text can be selected with the mouse, so
// that a size can be copied.
QLabel* infoValue(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("--"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The pixel size of an image file from its header; WebP files through
// the WebP decoder, which Qt's readers may lack.
QSize imagePixelSize(const QString& path) {
    // For a path that does not end in .webp, an invalid size goes back as it is, because there is
    // no second decoder to ask; callers test isValid() before using the numbers.
    const QSize size = QImageReader(path).size();
    if (size.isValid() || !path.endsWith(QStringLiteral(".webp"), Qt::CaseInsensitive)) return size;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // WebPGetInfo needs only the header, so at most 64 KiB are read however large the picture is;
    // a shorter file just yields fewer bytes. A file that cannot be opened or parsed gives a
    // default QSize, which is invalid.
    const QByteArray head = file.read(qint64{64} * 1024);
    int width = 0, height = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size()), &width,
                     &height))
        return {};
    return {width, height};
}

constexpr const char* kUnknownLinkError =
    "An unknown error occurred. Please choose the \"send feedback\" command from the Pelorin menu and file a report.";

void showHelp(const char* message, const std::string& text) {
    AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = text;
    alert.buttons = {"OK"};
    alert.style = AlertStyle::informational;
    AlertService::run(alert);
}

// A round "?" button that shows a help alert.
HelpButton* helpButton(QWidget* parent, const char* name, std::function<void()> show) {
    // The button is also the context object of the connection, so the handler is dropped when the
    // button is destroyed.
    auto* button = new HelpButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(show));
    return button;
}

QString countText(std::size_t count) { return QLocale().toString(static_cast<qlonglong>(count)); }

// A table of linked files with what it shows over itself while it is empty
// (the table stays, so that files can be dropped on it): the rounded
// placeholder of the imports tables, or a script table's instructions.
QWidget* linkList(const char* listName, const char* placeholderName, const QString& emptyText,
                  LinkedFilesListView* list, bool capsule) {
    // The holder becomes the table's parent, and makeSection() later makes the holder a child of
    // its section, so the whole group lives and dies with that section. The placeholder sits in
    // the table's viewport instead of beside the table: both exist at once, and
    // linkedFileSections() merely switches the placeholder's visibility by the number of rows.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    list->setParent(holder);
    list->setObjectName(QString::fromLatin1(listName));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumHeight(FileInspectorChildPane::minimumHeightOfLinkedFilesSectionViews);
    layout->addWidget(list);
    auto* over = new QVBoxLayout(list->viewport());
    over->setContentsMargins(4, 4, 4, 4);
    QWidget* placeholder = capsule ? new NoImportsView(list->viewport()) : new QWidget(list->viewport());
    placeholder->setObjectName(QString::fromLatin1(placeholderName));
    // The placeholder covers part of the viewport, so mouse events have to pass through it to
    // reach the table underneath.
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inside = new QVBoxLayout(placeholder);
    inside->setContentsMargins(12, 4, 12, 4);
    auto* text = new QLabel(emptyText, placeholder);
    // This name is derived: "prependsInstructions" gives "prependsInstructionsTextField", by which
    // linkedFileSections() finds the label again to change its wording for CoffeeScript files.
    text->setObjectName(QString::fromLatin1(placeholderName) + QStringLiteral("TextField"));
    text->setAlignment(Qt::AlignCenter);
    text->setEnabled(false);
    // A capsule has a fixed height of one line, so its text must not wrap; the longer instructions
    // of a script table may take several lines.
    text->setWordWrap(!capsule);
    inside->addWidget(text);
    if (capsule) placeholder->setFixedHeight(28);
    over->addStretch(1);
    over->addWidget(placeholder);
    over->addStretch(1);
    return holder;
}

// What a row of the imports tables reads: the linked file relative to the
// selected one (" [FW]" for a framework's), or what the statement named.
QString linkedFileText(const LPFile& selected, const LPImportLink& link, bool importedBy) {
    // A link runs from the file that imports (baseFile) to the file it names (linkedFile). In the
    // imported-by table the selected file is the one named, so the row has to stand for the base
    // file.
    const LPFile* other = importedBy ? link.baseFile() : link.linkedFile();
    const std::optional<std::string> from = selected.inputFullPath();
    const std::optional<std::string> to = other ? other->inputFullPath() : std::nullopt;
    // A relative path needs the full paths of both files, and the other file must still belong to
    // a project; if one of these is lacking, the wording below is used instead.
    if (other && from && to && other->parentProject()) {
        std::string text = relativePathBetweenPaths(*from, *to);
        if (dynamic_cast<LPFramework*>(other->parentProject())) text += " [FW]";
        return qs(text);
    }
    // The raw path is what the importing file wrote, so here it would describe the selected file
    // and not the importer. An imported-by row therefore stays empty when its file cannot be told.
    if (importedBy) return QString();
    return QStringLiteral("Missing File: ") + qs(link.rawImportPathInBaseFile().value_or("Unknown Path"));
}

}  // namespace

// Builds the widgets without reading a file's values; those come when a page is asked for.
// controls_ and optionViews_ gain one entry per section of the spec, in the spec's order, and
// refreshWebpPresetMenus() relies on controls_[s] belonging to spec_.sections[s]. A section added
// outside this loop must not disturb that pairing. Preview, info block and linked-file tables are
// made just for the specs that have them, so later code checks the kind or the section pointer
// before it uses them.
FileOptionPane::FileOptionPane(const FileOptionPaneSpec& spec, FileInspectorPane& parent,
                               FileOptionPaneHooks hooks)
    : FileInspectorChildPane(spec.interfaceName, parent), spec_(spec), hooks_(std::move(hooks)) {
    setTopPaddingForScrollablePanes(spec.topPadding);
    if (spec.kind == FileOptionPaneKind::rasterImage || spec.kind == FileOptionPaneKind::svg) {
        preview_ = new ImageInspectorHeroView;
        if (spec.kind == FileOptionPaneKind::svg) preview_->setFixedHeight(220);
        // The hook is tested at the moment of the double click, so a pane given no showPreview
        // simply ignores it.
        preview_->setDoubleClickHandler([this] {
            if (hooks_.showPreview) hooks_.showPreview();
        });
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(preview_);
        thumbnailSection_ = makeSection("thumbnailSectionView", "", holder);
        thumbnailSection_->setWantsBottomSeparator(false);
        thumbnailSection_->setMarginTop(11);
        thumbnailSection_->setMarginBottom(spec.kind == FileOptionPaneKind::svg || spec.interfaceName == "iImage" ? 32 : 4);
    }
    if (spec.kind == FileOptionPaneKind::rasterImage) buildImageInfo();

    for (const FileOptionSection& section : spec.sections) {
        std::unique_ptr<OptionControls> controls;
        if (section.objectName == "webpSectionView") {
            // The WebP export acts on every selected image that has one.
            controls = std::make_unique<OptionControls>(section.options, [this] {
                // This list comes from the whole selection and not from keptFiles(), so a WebP
                // option changed in this pane also reaches selected PNG, JPEG and GIF files that
                // the pane's own spec would filter out.
                std::vector<ManagedObject*> images;
                for (LPFilesystemItem* item : parentController().selectedItems()) {
                    if (item->isKindOf("LPFilePNG") || item->isKindOf("LPFileJPG") || item->isKindOf("LPFileGIF"))
                        images.push_back(item);
                }
                return images;
            });
        } else {
            // The controls get a function instead of a list, so that one set of controls serves
            // successive selections: the files are worked out when the controls ask, not when the
            // pane is built.
            controls = std::make_unique<OptionControls>(section.options, [this] { return keptFiles(); });
        }
        // Refreshes what depends on an option once it has been written. The bundle format matters
        // beyond its own control because outputRequest() blocks the output path while the format
        // is 0, so the whole inspector has to be asked again for the output section to follow.
        controls->setWritten([this](const OptionDescriptor& d, std::size_t) {
            // The output section follows a script's bundling; a lossless
            // preset's slider sets the compression effort instead.
            if (spec_.interfaceName == "iTypescript" && d.key == "bundleFormat") parentController().updateFileInspector();
            // A Markdown file's output is named after the format it is
            // written in.
            if (d.key == "outputFormat") {
                // The inspector is refreshed once after the loop and not for each file, and only
                // if at least one Markdown file was handled; without one, no output name has
                // changed here and the shown path still holds.
                bool renamed = false;
                for (ManagedObject* object : keptFiles()) {
                    auto* file = dynamic_cast<LPFile*>(object);
                    if (!file || file->fileType().value_or(LPFileTypeNone) != LPFileTypeMarkdown) continue;
                    OutputRules::followOutputFormat(file);
                    renamed = true;
                }
                if (renamed) parentController().updateFileInspector();
            }
            // The control may just have set the plain number, so the JPEG wording is put back
            // after each change of the quality.
            if (d.key == "quality") nameLosslessQuality();
            if (d.key == "webpOptimizationPresetUUID" || d.key == "optimizationPresetUUID") {
                // The new preset may be lossless where the old one was not, or the reverse.
                // presentImageInfo() reads the pop-up again and chooses the slider's title by it;
                // in a pane without an info section it returns at once.
                std::vector<ManagedObject*> kept = keptFiles();
                presentImageInfo({kept.begin(), kept.end()});
            }
        });
        QWidget* form = controls->makeForm();
        // The inspector is narrow: every label stands above its control.
        if (auto* formLayout = qobject_cast<QFormLayout*>(form->layout())) {
            formLayout->setRowWrapPolicy(QFormLayout::WrapAllRows);
            formLayout->setLabelAlignment(Qt::AlignLeft);
            formLayout->setVerticalSpacing(4);
        }
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
        // The plugin boxes are added to the layout of content, so this call has to come after that
        // layout is made and the form is in it; they then stand below the form.
        if (spec.kind == FileOptionPaneKind::svg && section.objectName == "fileOptionsSectionView") buildSvgPlugins(content);
        if (spec.interfaceName == "iPNG" && section.objectName == "optionsSectionView") {
            auto* help = new QHBoxLayout;
            help->addWidget(new QLabel(QStringLiteral("Which optimizer?"), content));
            help->addWidget(helpButton(content, "optimizerTypeHelpButton", [] {
                showHelp("Which Optimizer Should I Use?",
                         "PNGQuant massively reduces the file size of an image (typically 70% or more) by limiting the "
                         "number of colors it contains. This optimization is technically \"lossy\", but to the human "
                         "eye there is virtually no perceptible difference in quality.\n\nOptiPNG is 100% lossless, "
                         "but typically reduces file size by only 5-10%.\n\nYou should try PNGQuant on most images, "
                         "but switch to OptiPNG on images that contain subtle gradients such as fog or clouds. "
                         "PNGQuant's color-reduction can produce \"banding\" in these gradients.");
            }));
            help->addStretch(1);
            layout->addLayout(help);
        }
        InspectorPaneSectionView* view = makeSection(section.objectName, section.title, content);
        // The pane is narrow: its pop-ups take the section's whole width, so
        // that their longest items show whole.
        view->layout()->setContentsMargins(4, 0, 4, 0);
        optionViews_.push_back(view);
        controls_.push_back(std::move(controls));
    }
    // The tables belong to the pages after page 0. A spec without pane titles gets none, so
    // linkedFileSections() must not be asked to fill them there.
    if (!spec.paneTitles.empty()) buildLinkedFiles();
}

// Defined here, where OptionControls is a complete type, as the unique_ptrs in controls_ need in
// order to delete it.
FileOptionPane::~FileOptionPane() = default;

// Wraps content in a section with the margins this pane uses by default; callers may change them
// afterwards, as the constructor does for the preview and the option sections. The section passes
// through own(), and content becomes its child, so it is destroyed along with the section. An
// empty title is not set at all, which leaves the preview without a heading.
InspectorPaneSectionView* FileOptionPane::makeSection(const std::string& objectName, const std::string& title,
                                                      QWidget* content) {
    auto* section = own(new InspectorPaneSectionView);
    section->setObjectName(qs(objectName));
    if (!title.empty()) section->setTitle(qs(title));
    section->setMarginTop(4);
    section->setMarginBottom(12);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 0, 16, 0);
    content->setParent(section);
    layout->addWidget(content);
    return section;
}

// Made at the first call and kept, so a pane that never meets such a project does not build it.
// Later calls return the same section with the badge it was last given, and the caller therefore
// sets the badge each time.
InspectorPaneSectionView* FileOptionPane::tsConfigPlaceholder() {
    if (tsConfigPlaceholder_) return tsConfigPlaceholder_;
    // Explanatory text, as the inspector's other notes: the secondary
    // colour, which reads in either look (a switched-off label's does not).
    QLabel* text = InspectorPaneText::detail("configFilePlaceholderLabel", nullptr);
    text->setText(QStringLiteral(
        "This project uses its own tsconfig.json file, so the TypeScript compiler options are set there, for every "
        "TypeScript file of the project. To set them for each file here instead, choose \u201cUse These Settings\u201d "
        "under Configuration in the project's TypeScript settings."));
    tsConfigPlaceholder_ = makeSection("configFilePlaceholderSectionView", "TypeScript", text);
    return tsConfigPlaceholder_;
}

// The rows depend on the spec: the image count appears only in the iImage pane, and the WebP rows
// only where the spec has a WebP section. The presenters look labels up by name and pass over
// those they do not find, so a row can be left out here without a change there.
void FileOptionPane::buildImageInfo() {
    auto* content = new QWidget;
    auto* grid = new QFormLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setLabelAlignment(Qt::AlignRight);
    if (spec_.interfaceName == "iImage") grid->addRow(QStringLiteral("Images:"), infoValue(content, "countLabel"));
    grid->addRow(QStringLiteral("Dimensions:"), infoValue(content, "dimensionsLabel"));
    grid->addRow(QStringLiteral("Initial Size:"), infoValue(content, "initialSizeLabel"));
    grid->addRow(QStringLiteral("Current Size:"), infoValue(content, "optimizedSizeLabel"));
    {
        auto* row = new QWidget(content);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(infoValue(row, "reductionLabel"), 1);
        rowLayout->addWidget(helpButton(row, "reductionHelpButton", [] {
            showHelp("Optimization Info",
                     "\"Initial Size\" is how big the file was the first time Pelorin saw it. If the file has changed "
                     "since then, it's possible for the current size to be larger than the initial size, even after "
                     "optimization.");
        }));
        grid->addRow(QStringLiteral("Reduction:"), row);
    }
    // The rows follow the presence of the WebP section itself, not the pane's name, so a spec that
    // gains such a section gets its size rows too.
    for (const FileOptionSection& section : spec_.sections) {
        if (section.objectName != "webpSectionView") continue;
        grid->addRow(QStringLiteral("WebP Initial Size:"), infoValue(content, "webpInitialSizeLabel"));
        grid->addRow(QStringLiteral("WebP Size:"), infoValue(content, "webpOptimizedSizeLabel"));
        grid->addRow(QStringLiteral("WebP Reduction:"), infoValue(content, "webpReductionLabel"));
    }
    infoSection_ = makeSection("fileInfoSectionView", "File Info", content);
}

// Adds one box per entry of svgPlugins() and remembers it together with its bit, the plugin's
// place in a file's pluginMask. Each box is named after its plugin with "Checkbox" added, the same
// names outletNames() reports, so the two have to change together.
void FileOptionPane::buildSvgPlugins(QWidget* into) {
    auto* plugins = new QWidget(into);
    plugins->setObjectName(QStringLiteral("svgPluginsView"));
    auto* grid = new QGridLayout(plugins);
    grid->setContentsMargins(0, 8, 0, 0);
    int row = 0;
    const int column = 0;
    for (const SvgPlugin& plugin : svgPlugins()) {
        // The plugins' names are long for the narrow inspector: one that
        // has no room breaks where its words meet.
        auto* box = new WrappingCheckBox(QString::fromLatin1(plugin.name), plugins);
        box->setBreaksAtCaseChanges(true);
        box->setObjectName(QString::fromLatin1(plugin.name) + QStringLiteral("Checkbox"));
        const int bit = plugin.bit;
        // clicked is not emitted by setCheckState(), so presentSvgPlugins() can set the boxes
        // without writing to files. A partly checked box moves on to checked when it is clicked,
        // so the first click on a mixed box switches the plugin on; with the third state then
        // taken away, further clicks go between on and off.
        QObject::connect(box, &QCheckBox::clicked, box, [this, box, bit] {
            const bool on = box->checkState() != Qt::Unchecked;
            box->setTristate(false);
            box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            writeSvgPlugin(bit, on);
        });
        grid->addWidget(box, row, column);
        pluginBoxes_.emplace_back(bit, box);
        ++row;
    }
    into->layout()->addWidget(plugins);
}

// Matches the exact text "100%", so a second call finds "100% (Lossless)" and changes nothing, and
// lower values keep their plain number. It has to run after whatever sets the number, or the added
// word would be overwritten.
void FileOptionPane::nameLosslessQuality() {
    // A JPEG at the top quality is optimised without loss, and says so.
    if (spec_.interfaceName != "iJPEG") return;
    for (InspectorPaneSectionView* view : optionViews_) {
        if (auto* label = view->findChild<QLabel*>(QStringLiteral("qualityLabel"))) {
            if (label->text() == QStringLiteral("100%")) label->setText(QStringLiteral("100% (Lossless)"));
        }
    }
}

bool FileOptionPane::isCoffeeScript() const { return spec_.interfaceName == "iCoffeescript"; }

bool FileOptionPane::checksSyntax() const { return spec_.interfaceName == "iJavascript"; }

// Builds the tables empty; linkedFileSections() finds them by the names given here and fills them.
// The handlers carry 0 for the prepend table and 1 for the append table, the same numbers that a
// link's type() holds, so a drop or a removal knows which links its table stands for.
void FileOptionPane::buildLinkedFiles() {
    const bool scripts = spec_.kind == FileOptionPaneKind::scriptLinks;
    const bool pug = spec_.interfaceName == "iPug";
    // A CoffeeScript file's statements are not listed: it has no imports table.
    if (!isCoffeeScript()) {
        importsSection_ = makeSection("importsSectionView", pug ? "Imports/Extends:" : "Imports:",
                                      linkList("importsTableView", "importsEmptyPlaceholderView",
                                               QStringLiteral("No imports"),
                                               new LinkedFilesListView, true));
    }
    importedBySection_ = makeSection("importedBySectionView", pug ? "Imported/Extended By:" : "Imported By:",
                                     linkList("importedByTableView", "importedByEmptyPlaceholderView",
                                              QStringLiteral("Not imported by any file"),
                                              new LinkedFilesListView, true));
    if (scripts) {
        auto handlers = [this](int type) {
            ScriptLinkListView::Handlers h;
            h.canDrop = [this](ScriptLinkDragSource source, const QStringList& paths) { return canDropLinks(source, paths); };
            h.drop = [this, type](ScriptLinkDragSource source, const QStringList& paths, int row, int dragged) {
                return dropLinks(type, source, paths, row, dragged);
            };
            h.remove = [this, type](const std::vector<int>& rows) { removeLinks(type, rows); };
            return h;
        };
        auto* prepends = new ScriptLinkListView;
        prepends->setHandlers(handlers(0));
        auto* appends = new ScriptLinkListView;
        appends->setHandlers(handlers(1));
        prependsSection_ = makeSection("prependsSectionView", "Prepend To This File:",
                                       linkList("prependsTableView", "prependsInstructions",
                                                QStringLiteral("Drag files here from the files list to prepend them."),
                                                prepends, false));
        appendsSection_ = makeSection("appendsSectionView", "Append To This File:",
                                      linkList("appendsTableView", "appendsInstructions",
                                               QStringLiteral("Drag files here from the files list to append them."),
                                               appends, false));
        prependsSection_->setCollapseBottomSeparatorTopMargin(true);
        appendsSection_->setCollapseBottomSeparatorTopMargin(true);
    }
    // Sections this spec did not need are null and passed over: the imports of a CoffeeScript
    // pane, or the prepend and append tables of a pane that is not for script links. The remaining
    // tables share the same handlers for opening, ticking and dragging.
    for (InspectorPaneSectionView* section :
         {importsSection_, importedBySection_, prependsSection_, appendsSection_}) {
        if (!section) continue;
        for (LinkedFilesListView* list : section->findChildren<LinkedFilesListView*>()) {
            list->setOpenHandler([this](const QString& path) { openLinkedFile(path); });
            list->setCheckboxHandler([this, list](int row, bool on) { setSyntaxCheckingOfRow(*list, row, on); });
            // Holds drags back while the model's queue is at work, before a drop could change
            // links in the middle of it. canDropLinks() makes the same test at the receiving end,
            // for drags that start elsewhere. Without a model, dragging stays allowed.
            list->setMayDrag([this] {
                ModelController* model = parentController().services().modelController;
                return !model || !model->queue().busy();
            });
        }
    }
}

// The row carries the link's object ID and no pointer, and the link is looked up again in the main
// context. A row without an ID, a missing model or a link that can no longer be found ends the
// call with nothing changed.
void FileOptionPane::setSyntaxCheckingOfRow(LinkedFilesListView& list, int row, bool on) {
    QListWidgetItem* item = list.item(row);
    const QVariant id = item ? item->data(LinkedFilesListView::linkRole) : QVariant();
    ModelController* model = parentController().services().modelController;
    ObjectContext* context = model ? model->contexts().mainContext() : nullptr;
    auto* link =
        id.isValid() && context ? ModelLookups::object<LPImportLink>(id.toLongLong(), context) : nullptr;
    if (!link) return;
    if (link->hasQuietKeyword().value_or(false)) {
        // The statement's keyword decides; the box goes back to what it was.
        const std::string name = link->linkedFile() ? link->linkedFile()->inputFilename().value_or("") : "";
        AlertRequest alert;
        alert.messageText = "Cannot Enable Linting";
        alert.informativeText = "The import statement for \"" + name +
                                "\" contains the \"quiet\" keyword, which always supresses linting. To enable "
                                "linting, remove the keyword from the in-file statement.";
        alert.buttons = {"OK"};
        AlertService::run(alert);
        // The click has already changed the box, so it is set to the opposite of on: an attempt to
        // tick it goes back to unticked. The link itself is not written in this branch.
        if (ImportsTableCellView* cell = list.cellAt(row))
            cell->checkSyntaxCheckbox()->setState(on ? ShieldCheckboxButton::offState
                                                     : ShieldCheckboxButton::onState);
        return;
    }
    model->edits().setImportLinkFollowedForSyntaxChecking(link, on);
}

// A stored action of 1 opens the file and 0 reveals it; other values do nothing. Without defaults
// the action counts as 0, so the file is revealed. An empty path is ignored, which covers rows
// whose file does not exist, since linkedFileSections() leaves their target path empty.
void FileOptionPane::openLinkedFile(const QString& path) const {
    if (path.isEmpty()) return;
    const UserDefaults* defaults = parentController().services().defaults;
    const std::int64_t action = defaults ? defaults->integerForKey(DefaultsKeys::doubleClickActionType) : 0;
    if (action == 1) {
        DesktopServices::shared().openURL(QUrl::fromLocalFile(path).toString().toStdString());
    } else if (action == 0) {
        DesktopServices::shared().revealFiles({path.toStdString()});
    }
}

// Narrows the current selection to the items the spec accepts, keeping their order, so front() is
// the first accepted one. The list is worked out anew at each call and can be empty, for instance
// when nothing is selected; callers have to test for that before they use front().
std::vector<ManagedObject*> FileOptionPane::keptFiles() const {
    std::vector<ManagedObject*> kept;
    for (LPFilesystemItem* item : parentController().selectedItems()) {
        if (item && fileOptionPaneKeeps(spec_, *item)) kept.push_back(item);
    }
    return kept;
}

// The names are derived from the spec and from svgPlugins(), not from the widgets, so they have to
// be kept in step with the names given in the build methods.
std::vector<QString> FileOptionPane::outletNames() const {
    std::vector<QString> names;
    for (const FileOptionSection& section : spec_.sections) {
        names.push_back(qs(section.objectName));
        for (const OptionDescriptor& option : section.options) names.push_back(qs(option.outlet));
    }
    if (spec_.kind == FileOptionPaneKind::rasterImage) {
        for (const char* name : {"thumbnailSectionView", "imageThumbnailView", "fileInfoSectionView", "dimensionsLabel",
                                 "initialSizeLabel", "optimizedSizeLabel", "reductionLabel"})
            names.push_back(QString::fromLatin1(name));
    }
    if (spec_.kind == FileOptionPaneKind::svg) {
        for (const SvgPlugin& plugin : svgPlugins()) names.push_back(QString::fromLatin1(plugin.name) + "Checkbox");
    }
    return names;
}

// Needs at least one file, as front() is read at once; optionSections() returns before this call
// when nothing is kept. A missing outputAction counts as 0, the action treated as compiling. With
// actions 0, 1 and 0, firstFileAction is 0, allFilesHaveSameAction turns false and
// atLeastOneFileHasCompileAction turns true.
SharedOutputSectionRequest FileOptionPane::outputRequest(const std::vector<ManagedObject*>& files) const {
    SharedOutputSectionRequest r;
    auto action = [](const ManagedObject* f) {
        return EntityValues::attribute(*f, "outputAction").toInteger().value_or(0);
    };
    r.firstFileAction = action(files.front());
    // Looks at a single bit of outputFlags and at the first file alone; a file without flags
    // counts as one whose path was not chosen by the user.
    r.firstFileLocksOutputPath =
        (EntityValues::attribute(*files.front(), "outputFlags").toInteger().value_or(0) &
         static_cast<std::int64_t>(OutputFlag::pathChosenByUser)) != 0;
    r.allFilesHaveSameAction = true;
    r.atLeastOneFileHasCompileAction = false;
    for (const ManagedObject* f : files) {
        if (action(f) != r.firstFileAction) r.allFilesHaveSameAction = false;
        if (action(f) == 0) r.atLeastOneFileHasCompileAction = true;
    }
    // A script's output section speaks of compiling; its button processes.
    // A Haml file's speaks of processing; its button compiles.
    r.processingTerm = spec_.interfaceName == "iJavascript" ? ProcessingTerm::compile
                       : spec_.interfaceName == "iHaml"     ? ProcessingTerm::process
                                                            : spec_.term;
    r.filesCount = static_cast<std::int64_t>(files.size());
    // The first file stands for the selection here too: a bundle format of 0, or none at all,
    // takes away the choice of a path and gives the reason in the note.
    if (spec_.interfaceName == "iTypescript" &&
        EntityValues::attribute(*files.front(), "bundleFormat").toInteger().value_or(0) == 0) {
        r.disableOutputPathSelection = true;
        r.outputPathNote = "TypeScript controls output paths. To set your own, enable bundling above.";
    }
    return r;
}

// Any page other than 0 gives the linked files. Both builders refill existing sections instead of
// making new ones, and both return an empty list when the spec accepts none of the selected items.
std::vector<InspectorPaneSectionView*> FileOptionPane::sectionsOfPage(int page) {
    return page == 0 ? optionSections() : linkedFileSections();
}

// Fills the first page and then collects its sections from top to bottom. The order of the calls
// matters: the preset menus are rebuilt before the controls show their values, so that a custom
// preset can be among the items by then. The lossless wording and the image info come after
// show(), because they read the quality label and the preset pop-up.
std::vector<InspectorPaneSectionView*> FileOptionPane::optionSections() {
    const std::vector<ManagedObject*> kept = keptFiles();
    if (kept.empty()) return {};
    const std::vector<const ManagedObject*> files(kept.begin(), kept.end());
    // The badge starts at two files and counts the kept ones, not the whole selection: three
    // selected items of which two are accepted give a 2.
    const std::optional<QString> badge = kept.size() == 1 ? std::nullopt : std::optional<QString>(countText(kept.size()));
    // The JSON and Haml option sections carry no count: only their
    // placeholder does.
    const bool countsOnOptions = spec_.interfaceName != "iJSON" && spec_.interfaceName != "iHaml";
    // Only the first option section carries the count. It is set at each presentation, also to
    // nothing, because the section is reused and would otherwise keep the number of the selection
    // before.
    if (spec_.kind != FileOptionPaneKind::rasterImage && spec_.kind != FileOptionPaneKind::svg && !optionViews_.empty()) {
        optionViews_.front()->setBadgeString(countsOnOptions ? badge : std::nullopt);
    }
    if (spec_.kind == FileOptionPaneKind::rasterImage) refreshWebpPresetMenus(*kept.front());
    for (auto& controls : controls_) controls->show();
    nameLosslessQuality();
    if (spec_.kind == FileOptionPaneKind::rasterImage) presentImageInfo(files);
    if (spec_.kind == FileOptionPaneKind::svg) {
        presentSvgPlugins(files);
        const std::optional<std::string> path =
            EntityValues::attribute(*files.front(), "inputFullPath").toString();
        // The SVG preview follows the first kept file; a file without a path clears the picture,
        // so the one of an earlier selection does not stay.
        preview_->setImage(path ? std::optional<QString>(qs(*path)) : std::nullopt);
    }

    auto* first = dynamic_cast<LPFile*>(kept.front());
    // Has to come before the footer, since its result holds the title for the footer's button, and
    // before the sections are collected, since it also tells whether a placeholder replaces the
    // options. first is null when the front object is not an LPFile, which is why it is tested
    // again further down.
    const FileInspectorPane::OutputSectionResult output =
        parentController().configureSharedOutputSection(first, outputRequest(kept));
    parentController().configureSharedFooter(*this, qs(output.suggestedButtonTitle),
                                              checksSyntax() ? std::optional<QString>(QStringLiteral("Check Syntax"))
                                                             : std::nullopt);

    std::vector<InspectorPaneSectionView*> sections;
    if (thumbnailSection_) sections.push_back(thumbnailSection_);
    if (infoSection_) sections.push_back(infoSection_);
    if (spec_.interfaceName == "iImage") {
        // Images of several kinds have no options of their own: no placeholder either.
    } else if (output.shouldUseOptionsPlaceholderPane || optionViews_.empty()) {
        // The placeholder comes from the host and not from this pane, so its badge and title are
        // set at every use; words left from an earlier use could otherwise remain.
        InspectorPaneSectionView* placeholder = parentController().processingOptionsPlaceholderView();
        const bool image = spec_.kind == FileOptionPaneKind::rasterImage;
        placeholder->setBadgeString(image ? std::nullopt : badge);
        // A GIF's placeholder has no title.
        if (spec_.interfaceName == "iGIF") {
            placeholder->setTitle(std::nullopt);
        } else {
            placeholder->setTitle(image ? QStringLiteral("Optimization Options") : qs(spec_.title));
        }
        sections.push_back(placeholder);
    } else {
        // Only the project of the first file is asked, and the setting has to be exactly 1. A
        // missing value compares unequal to 1, so the compiler options then stay in view.
        bool tsConfig = false;
        if (spec_.interfaceName == "iTypescript" && first && first->parentProject() && first->parentProject()->settings()) {
            tsConfig =
                EntityValues::attribute(*first->parentProject()->settings(), "tsConfigFileHandlingType")
                    .toInteger() == 1;
        }
        for (InspectorPaneSectionView* view : optionViews_) {
            // With the project's own tsconfig.json only the bundling is the
            // file's: a note takes the compiler options' place.
            if (tsConfig && view->objectName() == QStringLiteral("fileOptionsSectionView")) {
                InspectorPaneSectionView* note = tsConfigPlaceholder();
                note->setBadgeString(badge);
                sections.push_back(note);
                continue;
            }
            sections.push_back(view);
        }
    }
    sections.push_back(parentController().standardOutputSectionView());
    return sections;
}

// Fills the second page for a single file. Several kept files get the host's placeholder instead,
// and the tables keep their old rows until one file is shown again.
std::vector<InspectorPaneSectionView*> FileOptionPane::linkedFileSections() {
    const std::vector<ManagedObject*> kept = keptFiles();
    if (kept.empty()) return {};
    if (kept.size() > 1) return {parentController().multiFileImportsPlaceholderView()};
    const std::vector<LPFilesystemItem*> selection = parentController().selectedItems();
    auto* file = selection.empty() ? nullptr : dynamic_cast<LPFile*>(selection.front());
    if (!file) return {};

    // Links are split by type: 0 to the prepends, 1 to the appends, and everything else, a missing
    // type included, to the imports. Within each list the order of file->imports() is kept. That
    // order is a rule: removeLinks() counts through the same collection to find the link behind a
    // row number.
    std::vector<LPImportLink*> prepends, appends, imports;
    for (LPImportLink* link : file->imports()) {
        const std::int64_t type = link->type().value_or(2);
        (type == 0 ? prepends : type == 1 ? appends : imports).push_back(link);
    }
    const bool scripts = spec_.kind == FileOptionPaneKind::scriptLinks;
    const bool coffee = isCoffeeScript();
    // These panes show all links in one table. Inserting the appends at the front and then the
    // prepends before them gives prepends, appends, imports, with each group still in its own
    // order.
    if (!scripts) {
        imports.insert(imports.begin(), appends.begin(), appends.end());
        imports.insert(imports.begin(), prepends.begin(), prepends.end());
    }
    enum class Table { imports, importedBy, prepends, appends };
    // Turns links into plain row data and touches no widget, so one function serves the four
    // tables; the table argument decides which end of the link is shown and which marks a row may
    // have.
    auto rowsOf = [&](const std::vector<LPImportLink*>& links, Table table) {
        const bool importedByTable = table == Table::importedBy;
        const bool linkTable = table == Table::prepends || table == Table::appends;
        std::vector<LinkedFilesListView::Row> rows;
        for (LPImportLink* link : links) {
            LinkedFilesListView::Row row;
            row.text = linkedFileText(*file, *link, importedByTable);
            // The ID lets setSyntaxCheckingOfRow() find the link again from the row alone.
            row.link = link->objectID();
            const bool madeByHand = link->createdInApp().value_or(false);
            // The file the row stands for: the linked file, or for the files
            // importing this one, the importing file; only one that exists.
            const LPFile* target = importedByTable ? link->baseFile() : link->linkedFile();
            // A file counts as existing when there is one, the model marks it valid and it has a
            // full path. If one of these fails, both paths of the row stay empty and only its text
            // is left to tell about the link.
            const bool exists = target && target->valid().value_or(false) && target->inputFullPath();
            if (exists) row.targetPath = qs(*target->inputFullPath());
            // A script's rows are dragged only when made by hand; other
            // panes' rows whenever their file exists.
            if (exists && (!scripts || madeByHand)) row.dragPath = row.targetPath;
            if (scripts) {
                // A script's links each say whether the syntax check follows them.
                row.showsCheckbox = true;
                row.checked = link->followForSyntaxChecking().value_or(false);
                // "In File" marks links read from statements: in the prepend
                // and append tables, and in every table of a CoffeeScript file.
                row.inFile = !madeByHand && (linkTable || coffee);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    };
    // Puts rows into one table and shows its placeholder only when there are none. The section
    // must exist and contain both named widgets, so this is called just for tables that
    // buildLinkedFiles() made for the spec.
    auto fill = [](InspectorPaneSectionView* section, const char* listName, const char* placeholderName,
                   const std::vector<LinkedFilesListView::Row>& rows, int minimum, int extra) {
        auto* list = section->findChild<LinkedFilesListView*>(QString::fromLatin1(listName));
        auto* placeholder = section->findChild<QWidget*>(QString::fromLatin1(placeholderName));
        // Signals are held back while the rows are replaced, so that filling the table is not
        // taken for a change made by the user.
        const QSignalBlocker quiet(list);
        list->setRows(rows);
        // The table grows with its rows but never falls below the minimum. If a row were 20 high,
        // five rows with an extra of 32 would give 132, while one row would give 52 and so be
        // raised to a minimum of 88.
        list->setFixedHeight(std::max(minimum, LinkedFilesListView::rowHeight * static_cast<int>(rows.size()) + extra));
        placeholder->setVisible(rows.empty());
    };
    const std::vector<LPImportLink*> importedBy = file->importedBy().toVector();
    fill(importedBySection_, "importedByTableView", "importedByEmptyPlaceholderView",
         rowsOf(importedBy, Table::importedBy), minimumHeightOfLinkedFilesSectionViews, 0);
    auto fillLinkTables = [&] {
        fill(prependsSection_, "prependsTableView", "prependsInstructions", rowsOf(prepends, Table::prepends), 88, 32);
        fill(appendsSection_, "appendsTableView", "appendsInstructions", rowsOf(appends, Table::appends), 88, 32);
    };
    if (coffee) {
        // Its statements' links show nowhere; its tables ask for the kinds
        // of file it takes.
        fillLinkTables();
        const QString instructions = file->fileType().value_or(LPFileTypeNone) == LPFileTypeCoffeeScript
                                         ? QStringLiteral("Drag a Coffee or JS File Here")
                                         : QStringLiteral("Drag a LitCoffee File Here");
        // Each section is asked for both label names and has only its own, so the lookup that
        // finds nothing is skipped and the two need not be paired by hand.
        for (InspectorPaneSectionView* section : {prependsSection_, appendsSection_}) {
            for (const char* name : {"prependsInstructionsTextField", "appendsInstructionsTextField"}) {
                if (auto* label = section->findChild<QLabel*>(QString::fromLatin1(name))) label->setText(instructions);
            }
        }
        return {prependsSection_, appendsSection_, importedBySection_};
    }
    fill(importsSection_, "importsTableView", "importsEmptyPlaceholderView", rowsOf(imports, Table::imports),
         minimumHeightOfLinkedFilesSectionViews, 0);
    std::vector<InspectorPaneSectionView*> sections{importsSection_, importedBySection_};
    // The prepend and append tables are offered only to a script that has no plain imports; they
    // then appear even while empty, so that files can be dropped on them. With a single plain
    // import, both tables are left off the page.
    if (scripts && imports.empty()) {
        fillLinkTables();
        sections.push_back(prependsSection_);
        sections.push_back(appendsSection_);
    }
    return sections;
}

// Takes the first item of the selection without asking the spec, unlike keptFiles(). The result is
// null for an empty selection and for a first item that is not a file, so callers test it.
LPFile* FileOptionPane::selectedFile() const {
    const std::vector<LPFilesystemItem*> selection = parentController().selectedItems();
    return selection.empty() ? nullptr : dynamic_cast<LPFile*>(selection.front());
}

// Finds the model's entry for a dropped path. Without a model the answer is null, which callers
// handle like a path that belongs to no known file.
static LPFile* fileAtPath(const FileInspectorPane& host, const QString& path) {
    ModelController* model = host.services().modelController;
    return model ? ModelLookups::file(path.toStdString(), model->contexts().mainContext()) : nullptr;
}

// Judges a drag without changing anything. A drag from the files list starts as allowed and needs
// each known file to pass, so one refusal ends the loop. A drag from a link table starts as
// refused and is decided by the first known file. If no path is known, the starting value stands:
// a folder from the files list is let through and then turned down by dropLinks().
bool FileOptionPane::canDropLinks(ScriptLinkDragSource source, const QStringList& paths) const {
    bool valid = source == ScriptLinkDragSource::filesList;
    if (source == ScriptLinkDragSource::other) return false;
    ModelController* model = parentController().services().modelController;
    if (model && model->queue().busy()) return false;
    for (const QString& path : paths) {
        LPFile* dropped = fileAtPath(parentController(), path);
        LPFile* selected = selectedFile();
        if (!dropped || !selected) continue;  // a folder, or a file of no project: decided at the drop
        valid = scriptLinkDropAllowed(source, selected, dropped, valid);
        if (!valid || source == ScriptLinkDragSource::linkTable) break;
    }
    return valid;
}

// Handles each path by itself: a refusal shows its own alert and turns the answer false, yet the
// paths after it are still tried. A false answer therefore means that at least one path failed,
// not that no link was made.
bool FileOptionPane::dropLinks(int type, ScriptLinkDragSource source, const QStringList& paths, int row, int draggedRow) {
    ModelController* model = parentController().services().modelController;
    if (!model || source == ScriptLinkDragSource::other) return false;
    bool answer = true;
    for (const QString& path : paths) {
        LPFile* dropped = fileAtPath(parentController(), path);
        LPFile* selected = selectedFile();
        // Paths that canDropLinks() left undecided end here, without an alert, and count as
        // failed.
        if (!dropped || !selected) {
            answer = false;
            continue;
        }
        // A negative row is raised to 0 first; converted to an unsigned number as it stands, -1
        // would become a huge position.
        const std::size_t at = static_cast<std::size_t>(std::max(row, 0));
        std::optional<std::string> message;
        // A file from the files list needs a new link, so it is checked for a conflict first, and
        // createLink() is reached only when there is none. A drag from a link table concerns a
        // link that already exists, so that check is left out and moveLink() gets the position and
        // the type of the table dropped on.
        if (source == ScriptLinkDragSource::filesList) {
            message = scriptLinkConflict(selected, dropped);
            if (!message && !ImportLinker::createLink(selected, dropped, type, at,
                                                      scriptLinkFollowsForSyntaxChecking(dropped)))
                message = std::string(kUnknownLinkError);
        } else {
            // A draggedRow of 0 or more is handed on, so that the row's old place can be taken
            // into account for the new position; a negative one is passed as no row at all.
            const std::size_t index = scriptLinkMoveIndex(
                at, draggedRow >= 0, draggedRow >= 0 ? std::optional<std::size_t>(draggedRow) : std::nullopt);
            if (!ImportLinker::moveLink(selected, dropped, index, type))
                message = std::string(kUnknownLinkError);
        }
        if (message) {
            answer = false;
            AlertRequest alert;
            alert.messageText = "Cannot Create Import Link";
            alert.informativeText = *message;
            alert.buttons = {"OK", "Help"};
            // Help is the second button. Without an openHelp hook it just closes the alert, and
            // the loop goes on with the next path either way.
            if (AlertService::run(alert) == kAlertSecondButtonReturn && hooks_.openHelp) hooks_.openHelp();
        }
    }
    // Runs once for the whole drop and also after a failure, since other paths of the same drop
    // may have changed links.
    refreshAfterLinkChange();
    return answer;
}

// The rows are positions within the table of one type, so only links of that type are counted.
// With link types 0, 2, 0, 1 and type 0 asked for, row 0 is the first link and row 1 the third.
// The increment stands inside the search so that the count moves on for links that were not chosen
// as well.
void FileOptionPane::removeLinks(int type, const std::vector<int>& rows) {
    ModelController* model = parentController().services().modelController;
    LPFile* selected = selectedFile();
    if (!model || !selected) return;
    // The pairs are gathered first and the links destroyed after the loop, because destroying one
    // during the walk could change the collection being walked.
    std::vector<std::pair<LPFile*, LPFile*>> doomed;
    int index = 0;
    for (LPImportLink* link : selected->imports()) {
        if (link->type().value_or(2) != type) continue;
        if (std::find(rows.begin(), rows.end(), index++) == rows.end()) continue;
        // Links read from statements in the file change only with the file.
        if (link->createdInApp().value_or(false)) doomed.emplace_back(link->baseFile(), link->linkedFile());
    }
    for (auto [base, linked] : doomed) ImportLinker::destroyLink(base, linked);
    refreshAfterLinkChange();
}

// The files list is reloaded where the host offers that, and then the inspector is asked again,
// which fills the link tables from the changed links. The row numbers a table held before are out
// of date after this.
void FileOptionPane::refreshAfterLinkChange() {
    const FileInspectorPane::Services& services = parentController().services();
    if (services.reloadFilesList) services.reloadFilesList();
    parentController().updateFileInspector();
}

// Takes the custom presets from the project of the first file, which stands for the whole
// selection. losslessPresets_ is reset to the built-in lossless preset and then gains each custom
// one marked lossless; presentImageInfo() looks the chosen preset up in it. Without a project or
// its settings, no custom presets are added.
void FileOptionPane::refreshWebpPresetMenus(const ManagedObject& first) {
    // Rebuilt at every presentation: presets added or removed in the
    // project's settings show at once.
    std::vector<CustomWebpPreset> custom;
    losslessPresets_ = {QStringLiteral("lppnwebp-lossless")};
    const auto* item = dynamic_cast<const LPFilesystemItem*>(&first);
    const LPProject* project = item ? item->parentProject() : nullptr;
    if (const LPProjectSettings* settings = project ? project->settings() : nullptr) {
        for (LPWebpPreset* preset : settings->webpPresets()) {
            // Menu entries and losslessPresets_ both go by the UUID, so a preset without one could
            // not be told apart and is left out.
            if (!preset->uuidString()) continue;
            const bool lossless = preset->lossless().value_or(false);
            custom.push_back({*preset->uuidString(), preset->name(), lossless});
            if (lossless) losslessPresets_.insert(qs(*preset->uuidString()));
        }
    }
    // Walks the sections and their controls in step, as the constructor added one to the other in
    // the same order. Only the two preset pop-ups get new items; other options keep theirs.
    for (std::size_t s = 0; s < spec_.sections.size() && s < controls_.size(); ++s) {
        for (const OptionDescriptor& d : spec_.sections[s].options) {
            if (d.outlet == "webpPresetPopUpButton" || d.outlet == "optimizationPresetPopUpButton")
                controls_[s]->setItems(d.outlet, webpPresetItems(d.items, custom));
        }
    }
}

// Fills the info block, the preview and the slider titles from the given files. It returns at once
// for panes without an info section, so the handler for written presets can call it whatever the
// pane. It has to run after the controls have been shown, because it reads the preset pop-ups.
void FileOptionPane::presentImageInfo(const std::vector<const ManagedObject*>& files) {
    if (files.empty() || !infoSection_) return;
    const ImageSizeTexts texts = imageSizeTexts(files, percentText);
    auto set = [this](const char* name, const QString& text, bool red = false) {
        if (auto* label = infoSection_->findChild<QLabel*>(QString::fromLatin1(name))) {
            label->setText(text);
            // A size that grew is told in the error colour, in either look.
            label->setProperty("grew", red);
            // paint reads "grew" from the label when it runs, not when it is made. The follower
            // registered at the first call therefore uses the right colour after later calls have
            // changed the property. "followsLook" limits this to one registration per label; from
            // then on a call paints directly.
            auto paint = [label] {
                QPalette p = label->palette();
                p.setColor(QPalette::WindowText, label->property("grew").toBool() ? Palette::current().errorTextColor
                                                                                  : Palette::current().primaryLabelColor);
                label->setPalette(p);
            };
            if (label->property("followsLook").toBool()) return paint();
            label->setProperty("followsLook", true);
            LookFollower::follow(label, paint);
        }
    };
    set("initialSizeLabel", qs(texts.initial));
    set("optimizedSizeLabel", qs(texts.current));
    set("reductionLabel", qs(texts.reduction), texts.reductionNegative);
    // The help tells why a size may grow: it shows beside one that did.
    showReductionHelp(texts.reductionNegative);
    set("webpInitialSizeLabel", qs(texts.webpInitial));
    set("webpOptimizedSizeLabel", qs(texts.webpCurrent));
    set("webpReductionLabel", qs(texts.webpReduction), texts.webpReductionNegative);

    // The first file alone provides the path, and so both the preview and the pixel size, also
    // when several files are selected.
    const std::optional<std::string> path =
        EntityValues::attribute(*files.front(), "inputFullPath").toString();
    if (spec_.interfaceName == "iImage") {
        presentMixedImageInfo(files, path);
        return;
    }
    const QString count = countText(files.size()) + QStringLiteral(" Images");
    // Only the pixel size is read here; the picture is decoded on a worker.
    const QSize size = path ? imagePixelSize(qs(*path)) : QSize();
    // An invalid size means the first image could not be read, or has no path, and the preview is
    // cleared. Several files show their count in place of dimensions in both cases; a single
    // readable one shows its own, such as 640 × 480.
    if (size.isValid()) {
        preview_->setImage(qs(*path));
        preview_->setDrawsMultiImageStyle(files.size() > 1);
        set("dimensionsLabel", files.size() > 1 ? count
                                                : QStringLiteral("%1 \u00d7 %2").arg(size.width()).arg(size.height()));
    } else {
        set("dimensionsLabel", files.size() > 1 ? count : QStringLiteral("[Unknown Dimensions]"));
        preview_->setImage(std::nullopt);
    }
    // A lossless preset's slider sets how hard the encoder works.
    for (const auto& [titleName, popUpName] : {std::pair{"webpRGBQualityTitle", "webpPresetPopUpButton"},
                                               std::pair{"rgbQualityTitle", "optimizationPresetPopUpButton"}}) {
        // The title and the pop-up are searched for in all option sections, since a spec may have
        // either pair, both or neither; an incomplete pair is passed over.
        QLabel* title = nullptr;
        QComboBox* popUp = nullptr;
        for (InspectorPaneSectionView* view : optionViews_) {
            if (!title) title = view->findChild<QLabel*>(QString::fromLatin1(titleName));
            if (!popUp) popUp = view->findChild<QComboBox*>(QString::fromLatin1(popUpName));
        }
        if (!title || !popUp) continue;
        // The pop-up's data is the identifier of the chosen preset, the same value
        // refreshWebpPresetMenus() collects in losslessPresets_, so the menus have to be rebuilt
        // before this test can know a new preset.
        const bool lossless = losslessPresets_.count(popUp->currentData().toString()) != 0;
        title->setText(lossless ? QStringLiteral("Compression:") : QStringLiteral("RGB Quality:"));
    }
}

// Needs the info section to exist; its callers are reached only after presentImageInfo() has
// tested for it.
void FileOptionPane::showReductionHelp(bool shown) {
    if (auto* help = infoSection_->findChild<QWidget*>(QStringLiteral("reductionHelpButton")))
        help->setVisible(shown);
}

// Presents images of several kinds by their summed sizes. It sets texts only and no error colour,
// and writes to the count label that buildImageInfo() makes for this pane alone.
void FileOptionPane::presentMixedImageInfo(const std::vector<const ManagedObject*>& files,
                                           const std::optional<std::string>& path) {
    auto set = [this](const char* name, const QString& text) {
        if (auto* label = infoSection_->findChild<QLabel*>(QString::fromLatin1(name))) label->setText(text);
    };
    // A file without a size adds 0. Files of 100 and 300 bytes that are now 80 and 220 sum to 400
    // and 300, which reads as "25 %"; growth from 400 to 500 reads the same, as the sign is
    // dropped. An initial sum of 0 counts as no change, which avoids dividing by it.
    double initial = 0, current = 0;
    for (const ManagedObject* f : files) {
        initial += EntityValues::attribute(*f, "initialSize").toReal().value_or(0);
        current += EntityValues::attribute(*f, "currentSize").toReal().value_or(0);
    }
    // A change either way reads as its size.
    const double change = initial == 0 ? 0 : std::abs((current - initial) / initial * 100);
    set("initialSizeLabel", qs(fileSizeStringFromRawSizeInBytes(initial)));
    set("optimizedSizeLabel", qs(fileSizeStringFromRawSizeInBytes(current)));
    set("reductionLabel", current == 0 || change == 0 ? QStringLiteral("--") : qs(percentText(change)) + " %");
    // The sums are compared directly because the percentage no longer tells in which direction the
    // size went.
    showReductionHelp(initial > 0 && current > initial);
    set("countLabel", countText(files.size()));
    const QSize size = path ? imagePixelSize(qs(*path)) : QSize();
    if (!size.isValid()) {
        set("dimensionsLabel", QStringLiteral("0 \u00d7 0"));
        return;
    }
    preview_->setImage(qs(*path));
    preview_->setDrawsMultiImageStyle(files.size() > 1);
    set("dimensionsLabel", files.size() > 1 ? QStringLiteral("[Multiple]")
                                            : QStringLiteral("%1 \u00d7 %2").arg(size.width()).arg(size.height()));
}

// Shows for each plugin what the files have in common. With masks 5 and 4, bit 2 is set in both
// and its box is checked, bit 1 is set in neither and its box is unchecked, and bit 0 differs, so
// its box is partly checked.
void FileOptionPane::presentSvgPlugins(const std::vector<const ManagedObject*>& files) {
    for (auto& [bit, widget] : pluginBoxes_) {
        auto* box = static_cast<QCheckBox*>(widget);
        std::optional<bool> common;
        bool mixed = false;
        for (const ManagedObject* file : files) {
            // A file without a mask counts as one with every plugin off.
            const std::int64_t mask = EntityValues::attribute(*file, "pluginMask").toInteger().value_or(0);
            const bool on = (mask >> bit) & 1;
            if (!common) common = on;
            else if (*common != on) mixed = true;
        }
        // The third state is allowed only while the files differ; it is taken away again once they
        // agree, so that the user's clicks go just between on and off.
        box->setTristate(mixed);
        box->setCheckState(mixed ? Qt::PartiallyChecked : (common.value_or(false) ? Qt::Checked : Qt::Unchecked));
    }
}

// Changes one bit in each file's mask and keeps the others, so plugins on which the files differ
// stay as they were. For a mask of 5, switching bit 1 on gives 7 and switching bit 0 off gives 4.
// The shifted 1 is 64 bits wide to match the mask.
void FileOptionPane::writeSvgPlugin(int bit, bool on) {
    for (ManagedObject* file : keptFiles()) {
        const std::optional<std::int64_t> mask = EntityValues::attribute(*file, "pluginMask").toInteger();
        if (!mask) continue;  // a file without a mask is left alone
        const std::int64_t value = on ? (*mask | (std::int64_t{1} << bit)) : (*mask & ~(std::int64_t{1} << bit));
        EntityValues::setAttribute(*file, "pluginMask", Value(value));
    }
}

// With several items selected, the linked-files page has a single placeholder to show, which is
// centred; options and tables can be taller than the inspector and have to scroll.
SectionedInspectorPaneType FileOptionPane::typeOfPage(int page) const {
    if (page > 0 && parentController().selectedItems().size() > 1) return SectionedInspectorPaneType::staticCentered;
    return SectionedInspectorPaneType::scrollable;
}

// Only page 0 has buttons. checksSyntax() decides here between one and two, and optionSections()
// uses the same test to give the second button its title, so both must keep asking the same
// question.
QWidget* FileOptionPane::footerOfPage(int page) const {
    if (page != 0) return nullptr;
    return checksSyntax()
               ? static_cast<QWidget*>(parentController().doubleButtonFooterView())
               : static_cast<QWidget*>(parentController().singleButtonFooterView());
}

// Images take another way than the other kinds, which go straight to the host's compile action.
// For them imagesToOptimizeAfterAsking() returns the files to go on with, and an empty list ends
// the press. The optimizeImages hook comes before the host's processFiles; with neither set,
// nothing is started.
void FileOptionPane::pressPrimary() {
    if (spec_.kind != FileOptionPaneKind::rasterImage) {
        parentController().compileSelectedFilesAction(spec_.term);
        return;
    }
    const FileInspectorPane::Services& services = parentController().services();
    if (!services.modelController || !services.modelController->contexts().mainContext()) return;
    // Without defaults the warning counts as not suppressed.
    const bool suppress =
        services.defaults && services.defaults->boolForKey(DefaultsKeys::suppressImageReoptimizationWarning);
    const std::vector<LPFilesystemItem*> files = imagesToOptimizeAfterAsking(
        *services.modelController->contexts().mainContext(), parentController().selectedItems(), suppress);
    if (files.empty()) return;
    if (hooks_.optimizeImages) {
        hooks_.optimizeImages(files);
    } else if (services.processFiles) {
        services.processFiles(files);
    }
}

// Picks the JavaScript files out of the selection by itself, so other selected kinds are left out
// of the check. The hook is not called with an empty list.
void FileOptionPane::pressSecondary() {
    std::vector<LPFilesystemItem*> scripts;
    for (LPFilesystemItem* item : parentController().selectedItems()) {
        if (item->isKindOf("LPFileJS")) scripts.push_back(item);
    }
    if (!scripts.empty() && hooks_.checkSyntax) hooks_.checkSyntax(scripts);
}

std::vector<QString> FileOptionPane::paneTitles() const {
    std::vector<QString> titles;
    for (const std::string& t : spec().paneTitles) titles.push_back(qs(t));
    return titles;
}

// The JavaScript pane is tested first, so it gets its own class whatever titles its spec has. For
// the others the titles decide: a spec with titles becomes a paged pane, one without them a single
// page.
std::unique_ptr<FileInspectorChildPane> makeFileOptionPane(const FileOptionPaneSpec& spec,
                                                           FileInspectorPane& parent,
                                                           FileOptionPaneHooks hooks) {
    if (spec.interfaceName == "iJavascript")
        return std::make_unique<ScriptFileOptionPane>(spec, parent, std::move(hooks));
    if (!spec.paneTitles.empty()) return std::make_unique<PagedFileOptionPane>(spec, parent, std::move(hooks));
    return std::make_unique<SinglePageFileOptionPane>(spec, parent, std::move(hooks));
}

void registerFileOptionPanes(FileInspectorPaneFactory& factory, const FileOptionPaneHooks& hooks) {
    for (const FileOptionPaneSpec& spec : fileOptionPaneSpecs()) {
        // The stored function keeps a reference to the spec and its own copy of the hooks, and it
        // runs later, when a pane is wanted. The list behind fileOptionPaneSpecs() therefore has
        // to live as long as the factory may call it.
        factory.registerPane(spec.interfaceName, [&spec, hooks](FileInspectorPane& host) {
            return makeFileOptionPane(spec, host, hooks);
        });
    }
}

}  // namespace pelorin
