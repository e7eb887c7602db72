/*
 * Shows the framework categories of the settings: linking shared frameworks to a project, and
 * installing or importing third-party libraries. The constructor builds the sections once;
 * sectionViews() then picks those of the active category and fills in what depends on the selected
 * project. The buttons look up the selected project when clicked and pass it to the install
 * callbacks given at construction. Observing newly added projects starts when the page becomes
 * active and ends when it resigns, together with the binding of the Susy version.
 */
#include "ui/settings/frameworks/FrameworksSettingsPage.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <iostream>

#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/AlertService.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/CopyToClipboardButton.h"
#include "ui/kit/EnumChoices.h"
#include "ui/kit/Palette.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/frameworks/FoundationInstallGate.h"
#include "ui/settings/frameworks/LinkedFrameworksTableView.h"

namespace pelorin {

namespace {

// The kinds of Foundation install offered: only the current Foundation.
constexpr EnumChoice<FoundationInstallType> kFoundationInstallTypeChoices[] = {
    {FoundationInstallType::current, "Foundation for Sites", nullptr},
};

// The Susy versions a project's Sass compiles can use.
constexpr EnumChoice<SusyVersion> kSusyVersionChoices[] = {
    {SusyVersion::susy2, "Susy 2", nullptr},
    {SusyVersion::susy3, "Susy 3", nullptr},
};

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

// The one source for both the label and the clipboard, so what is shown and what is copied cannot
// differ. The Bitters statement imports Bourbon first because Bitters is built on it. An unknown
// key gives an empty string.
QString FrameworksSettingsPage::importStatement(const QString& library) {
    if (library == "bourbon") return "@import 'bourbon';";
    if (library == "bitters") return "@import 'bourbon', 'bitters/base';";
    if (library == "nib") return "@import 'nib'";
    if (library == "susy") return "@import 'susy';";
    if (library == "jeet") return "@import 'jeet';";
    return {};
}

QString FrameworksSettingsPage::website(const QString& library) {
    if (library == "bourbon") return "https://www.bourbon.io/";
    if (library == "bitters") return "https://github.com/thoughtbot/bitters";
    if (library == "nib") return "https://github.com/stylus/nib";
    if (library == "susy") return "https://www.oddbird.net/susy/";
    if (library == "jeet") return "https://github.com/mojotech/jeet";
    return {};
}

// Builds the common part of a library's section. The `library` key drives the icon name, the
// website, the statement and the object names, so it has to be one that importStatement() and
// website() know. `words` are the parts of the statement to highlight.
PSSectionView* FrameworksSettingsPage::librarySection(const char* name, const QString& title,
                                                      const QString& subtitle, const QString& library,
                                                      const QStringList& words) {
    PSSectionView* section = makeSection(name);
    section->setTitle(title);
    section->setSubtitle(subtitle);
    section->setIconImageNamed("frameworkIcon-" + library);
    section->setDocumentationAddress(website(library));
    auto* line = new QHBoxLayout;
    // The statement with its library names in the highlight colour.
    QString html = importStatement(library).toHtmlEscaped();
    const QString colour = Palette::current().statusPurpleStrokeColor.name();
    // Works on text that is already escaped, so the added span tags survive as markup. Only the
    // first occurrence of a word is coloured, and a word that is not found is skipped. For
    // Bitters, "bitters/base" and "bourbon" are each wrapped once.
    for (const QString& word : words) {
        const qsizetype at = html.indexOf(word);
        if (at >= 0)
            html.replace(at, word.size(), QString("<span style=\"color:%1\">%2</span>").arg(colour, word));
    }
    auto* statement = new QLabel("<code>" + html + "</code>", section);
    statement->setObjectName(QString(library + "ImportStatementTextField"));
    statement->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(statement, 1);
    auto* copy = new CopyToClipboardButton(section);
    copy->setObjectName(library + "CopyToClipboardButton");
    // `library` is captured by value, since the parameter is a reference that may be gone by the
    // time of the click. The button is also the context object, so the connection ends with it.
    QObject::connect(copy, &CopyToClipboardButton::clicked, copy, [this, library] { copyImportStatement(library); });
    line->addWidget(copy);
    section->contentLayout()->addLayout(line);
    return section;
}

FrameworksSettingsPage::FrameworksSettingsPage(SettingsAppController& appController, Installs installs)
    : SettingsPage(appController), installs_(std::move(installs)) {
    // The panel is used only when the caller supplied no chooser. It returns nothing when the user
    // cancels, which installFiles() takes as a reason to stop.
    if (!installs_.chooseFolder)
        installs_.chooseFolder = [](const QString& message,
                                    const QString& start) -> std::optional<std::string> {
            QFileDialog panel(nullptr, message, start);
            panel.setObjectName("frameworkInstallPanel");
            panel.setFileMode(QFileDialog::Directory);
            panel.setOption(QFileDialog::ShowDirsOnly, true);
            // Hidden folders are listed too, so that files can be installed into one.
            panel.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
            panel.setLabelText(QFileDialog::Accept, "Install");
            if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
            return panel.selectedFiles().front().toStdString();
        };

    frameworks_ = makeSection("pnFrameworksSectionView");
    frameworks_->setTitle(QString("Pelorin Frameworks"));
    frameworks_->setSubtitle(
        QString("Collections of files shared across multiple projects. Select the Frameworks that "
                "you want to use with this project."));
    frameworks_->setDocumentationTopic("pelorin-frameworks");
    table_ = new LinkedFrameworksTableView(frameworks_);
    placeholder_ = new QLabel(frameworks_);
    placeholder_->setObjectName("pnFrameworksEmptyPlaceholderTextField");
    frameworks_->contentLayout()->addWidget(table_);
    frameworks_->contentLayout()->addWidget(placeholder_);

    zurb_ = makeSection("zurbSectionView");
    zurb_->setTitle(QString("Zurb Foundation"));
    zurb_->setSubtitle(QString("A popular responsive front-end framework built on Sass."));
    zurb_->setIconImageNamed("frameworkIcon-foundation");
    zurb_->setDocumentationAddress("https://get.foundation/");
    {
        auto* line = new QHBoxLayout;
        zurbKind_ = new QComboBox(zurb_);
        zurbKind_->setObjectName("zurbInstallTypePopUpButton");
        // Each entry carries the number of its install type as item data.
        // zurbInstallFilesButtonAction() reads that number back, so the labels can change freely.
        for (const auto& choice : kFoundationInstallTypeChoices)
            zurbKind_->addItem(choice.label, static_cast<int>(choice.number()));
        line->addWidget(zurbKind_);
        QPushButton* install = button("Install Foundation\u2026", "zurbInstallFilesButton", zurb_);
        QObject::connect(install, &QPushButton::clicked, install, [this] { zurbInstallFilesButtonAction(); });
        line->addWidget(install);
        line->addStretch(1);
        zurb_->contentLayout()->addLayout(line);
        auto* note = new QLabel(
            "Foundation is installed into the project's folder, which must be empty: anything "
            "else in it is deleted after you confirm.",
            zurb_);
        note->setWordWrap(true);
        zurb_->contentLayout()->addWidget(note);
    }

    // Adds a row of install buttons to a section, each remembering its library. A non-empty `help`
    // adds a link that explains why one would install files; its text exists only for the keys
    // installHelp() knows.
    auto installRow = [this](PSSectionView* section, const std::vector<std::pair<QString, Library>>& buttons,
                             const QString& help) {
        auto* line = new QHBoxLayout;
        for (const auto& entry : buttons) {
            const QString& title = entry.first;
            const Library library = entry.second;
            // The last branch takes whatever is not matched before it, so a further library would
            // be named like Susy 3 unless it gets a branch of its own.
            const char* name = library == Library::bourbon   ? "bourbonInstallFilesButton"
                               : library == Library::bitters ? "bittersInstallFilesButton"
                               : library == Library::susy2   ? "susy2InstallFilesButton"
                                                             : "susy3InstallFilesButton";
            QPushButton* b = button(title, name, section);
            // `library` is copied into the handler because `entry` ends with the loop.
            QObject::connect(b, &QPushButton::clicked, b, [this, library] { installFiles(library); });
            line->addWidget(b);
        }
        if (!help.isEmpty()) {
            // A link, as the other explanations are.
            LinkButton* h =
                LinkButton::linkButton("Why Install Files?", Qt::AlignLeft, std::nullopt, section);
            h->setObjectName(help + "InstallHelpButton");
            QObject::connect(h, &QAbstractButton::clicked, h, [this, help] { installHelp(help); });
            line->addWidget(h);
        }
        line->addStretch(1);
        section->contentLayout()->addLayout(line);
    };
    bourbon_ = librarySection("bourbonSectionView", "Bourbon",
                              "A mixin library and front-end framework for Sass.", "bourbon", {"bourbon"});
    installRow(bourbon_, {{"Install Files\u2026", Library::bourbon}}, "bourbon");
    bitters_ = librarySection("bittersSectionView", "Bitters",
                              "A basic set of Sass variables, default styles, and structures to start "
                              "projects faster. Built on Bourbon.",
                              "bitters", {"bitters/base", "bourbon"});
    // The empty help key leaves out the link for Bitters.
    installRow(bitters_, {{"Install Files\u2026", Library::bitters}}, "");
    susy_ =
        librarySection("susySectionView", "Susy", "A Sass framework for responsive grids.", "susy", {"susy"});
    {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel("Version used by this project's Sass files:", susy_));
        susyVersion_ = new QComboBox(susy_);
        susyVersion_->setObjectName("susyVersionPopUpButton");
        // The item data is the version's number; the box is tied to the project's "susyVersion"
        // setting only when the section is shown.
        for (const auto& choice : kSusyVersionChoices)
            susyVersion_->addItem(choice.label, static_cast<int>(choice.number()));
        line->addWidget(susyVersion_);
        line->addStretch(1);
        susy_->contentLayout()->addLayout(line);
    }
    installRow(
        susy_,
        {{"Install Susy 2 Files\u2026", Library::susy2}, {"Install Susy 3 Files\u2026", Library::susy3}},
        "susy");
    nib_ =
        librarySection("nibSectionView", "Nib", "A mixin library for the Stylus language.", "nib", {"nib"});
    jeet_ = librarySection(
        "jeetSectionView", "Jeet",
        "The \u201cgrid system for humans\u201d. Grids with more flexibility and less markup in Sass "
        "or Stylus.",
        "jeet", {"jeet"});
}

FrameworksSettingsPage::~FrameworksSettingsPage() = default;

// The selected project's links in the order of the table, without those already deleted. Gives an
// empty list when nothing is selected.
std::vector<LPProjectFrameworkLink*> FrameworksSettingsPage::sortedLinks() const {
    std::vector<LPProjectFrameworkLink*> links;
    LPProject* project = appController().selectedProjectOrFramework();
    if (!project) return links;
    for (LPProjectFrameworkLink* link : project->frameworkLinks())
        if (link && !link->isDeleted()) links.push_back(link);
    std::stable_sort(links.begin(), links.end(), [](LPProjectFrameworkLink* a, LPProjectFrameworkLink* b) {
        const LPFramework* fa = a->framework();
        const LPFramework* fb = b->framework();
        if (!fa || !fb || !fa->displayValue() || !fb->displayValue()) return false;
        // Both names are lowered first, so case does not affect the order, and the locale decides
        // how accented letters sort. Links whose names compare equal keep their relative order,
        // because the sort is stable.
        return QString::fromStdString(*fa->displayValue())
                   .toLower()
                   .localeAwareCompare(QString::fromStdString(*fb->displayValue()).toLower()) < 0;
    });
    return links;
}

// Also brings the returned sections up to date, so it has to be called again when the selection or
// the links change. Without a project, or without its settings, it logs the fact and returns no
// sections.
std::vector<PSSectionView*> FrameworksSettingsPage::sectionViews() {
    LPProject* project = appController().selectedProjectOrFramework();
    if (!project || !project->settings()) {
        std::cout
            << "activeSettingsEntity was nil in -sectionViews() of PSFrameworksCategoryController. Aborting."
            << std::endl;
        return {};
    }
    switch (activeCategory()) {
        case PSCategories::ownFrameworks: {
            // Read once and used for the table, its visibility and the placeholder, so exactly one
            // of the two widgets is shown.
            const std::vector<LPProjectFrameworkLink*> links = sortedLinks();
            table_->setLinks(links,
                             [this](LPProjectFrameworkLink* l, bool on) { frameworkLinkToggled(l, on); });
            table_->setVisible(!links.empty());
            // The selected entity may itself be a framework. Then an empty list means that there
            // are no others, not that none were added.
            placeholder_->setText(dynamic_cast<LPFramework*>(project)
                                      ? "None, other than the currently-selected Framework."
                                      : "You have not added any Framework folders.");
            placeholder_->setVisible(links.empty());
            return {frameworks_};
        }
        case PSCategories::bourbonAndBitters:
            return {bourbon_, bitters_};
        case PSCategories::zurbFoundation:
            return {zurb_};
        case PSCategories::susy:
            // Bound here and not in the constructor because the target belongs to the current
            // selection. When there is no target the section still appears, with the box unbound.
            if (std::shared_ptr<SettingsBindingTarget> target = bindingTarget())
                bindings_.bind(susyVersion_, *target, "susyVersion");
            return {susy_};
        case PSCategories::nib:
            return {nib_};
        case PSCategories::jeet:
            return {jeet_};
        default:
            std::cout << "Invalid category passed to -sectionViews() in PSFrameworksCategoryController"
                      << std::endl;
            return {};
    }
}

// Projects added while the page is active may bring new frameworks, so the inspector is refreshed
// when adding has finished. The subscription is kept in a member to last beyond this call.
void FrameworksSettingsPage::didAppearWithActiveStatus() {
    frameworksAdded_ = NotificationCenter::defaultCenter().observe(
        ModelController::FinishedAddingProjectsNotification, nullptr,
        [this](const Notification&) { appController().updateSettingsInspector(); });
}

void FrameworksSettingsPage::didResignActiveStatus() {
    // Assigning an empty subscription ends the observation begun in didAppearWithActiveStatus(),
    // so a page in the background no longer refreshes the inspector.
    frameworksAdded_ = Subscription();
    bindings_.unbind(susyVersion_);
}

// Stores the new state of a link and refreshes the project it belongs to. The link may have been
// deleted since the table was filled, so that is checked first.
void FrameworksSettingsPage::frameworkLinkToggled(LPProjectFrameworkLink* link, bool on) {
    if (!link || link->isDeleted()) return;
    // An unset flag equals neither state: switching such a link off still writes false and
    // refreshes. A flag that already has the wanted value causes no refresh.
    if (link->enabled() && *link->enabled() == on) return;
    link->setEnabled(on);
    // Uses the link's own project rather than the selected one, and queues no refresh when the
    // link has none.
    if (LPProject* project = link->project())
        appController().modelController().queue().refreshProjectsOrFrameworks({project});
}

void FrameworksSettingsPage::copyImportStatement(const QString& library) {
    QApplication::clipboard()->setText(importStatement(library));
}

void FrameworksSettingsPage::installHelp(const QString& library) {
    // Only Susy and Bourbon have a text; another key gives an empty name and no alert.
    const QString name = library == "susy" ? "Susy" : library == "bourbon" ? "Bourbon" : QString();
    if (name.isEmpty()) return;
    AlertRequest help;
    help.messageText = "Why Install Files?";
    help.informativeText =
        (name +
         "'s files are built into Pelorin. However, those files are periodically updated with new releases. "
         "To "
         "lock your Project to the current version of " +
         name + ", you can install " + name +
         "'s files. After doing so, be sure to update the \u201c@import\u201d path so it points to the "
         "installed "
         "files\u2014otherwise your Project will continue to use Pelorin's built-in copies.")
            .toStdString();
    help.buttons = {"OK"};
    AlertService::run(help);
}

// Asks for a folder, starting at the project's root, and passes it to the install callback.
// Nothing happens without a selected project, a root path or a callback, and these are checked
// before the panel opens so that the user is not asked in vain.
void FrameworksSettingsPage::installFiles(Library library) {
    LPProject* project = appController().selectedProjectOrFramework();
    const std::optional<std::string> root = project ? ModelLookups::rootPath(project) : std::nullopt;
    if (!project || !root || !installs_.library) return;
    // Both Susy versions share the last message; the version is still told apart by `library` in
    // the call below.
    const QString message = library == Library::bourbon   ? "Choose where to install Bourbon's files:"
                            : library == Library::bitters ? "Choose where to install Bitters' files:"
                                                          : "Choose where to install Susy's files:";
    const std::optional<std::string> folder = installs_.chooseFolder(message, QString::fromStdString(*root));
    // The panel runs its own event loop, so the project can be deleted while it is open. The
    // pointer is therefore checked again before it is used.
    if (!folder || project->isDeleted()) return;
    installs_.library(library, *folder, project);
}

// Unlike the other installs this one asks for no folder: it goes into the project's root, whose
// contents are removed.
void FrameworksSettingsPage::zurbInstallFilesButtonAction() {
    LPProject* project = appController().selectedProjectOrFramework();
    const std::optional<std::string> root = project ? ModelLookups::rootPath(project) : std::nullopt;
    if (!project || !root || !installs_.foundation) return;
    // Must come before the install, which is told to delete everything. When the gate says no it
    // has already spoken to the user, so no further message is needed.
    if (!FoundationInstallGate::confirm(*root)) return;
    // The chosen entry's number is turned back into its install type. The final true is the
    // deleteAll flag, justified only by the confirmation just above.
    installs_.foundation(static_cast<FoundationInstallType>(zurbKind_->currentData().toLongLong()), project, true);
}

}  // namespace pelorin
