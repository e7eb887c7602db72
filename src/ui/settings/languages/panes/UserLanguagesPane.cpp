/*
 * Runs the page for file types without a pane of their own: a list of extensions and, for the
 * selected one, two processing switches and the output settings. sectionViews rebuilds the list
 * and the binding target from storage, and the row handlers index into the list it left in
 * listed_. Adding, removing and selecting change the storage or the selection and then ask for an
 * inspector update. Project edits wait until the model queue is idle, while edits for new projects
 * rewrite one array of the user defaults at once.
 */
#include "ui/settings/languages/panes/UserLanguagesPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "shared/LPConstants.h"
#include "ui/kit/EnumChoices.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"
#include "ui/settings/languages/panes/DefaultsArrayEntrySource.h"
#include "ui/settings/languages/panes/ListRowSelection.h"

namespace pelorin {

namespace {

// Goes through QString so that letters outside ASCII are lowered too, which a byte-by-byte tolower
// would not do for UTF-8.
std::string lowered(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

bool sameExtension(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

// The binding target of one user-defined language kept for new projects.
class UserLanguageTarget : public SettingsBindingTarget {
public:
    UserLanguageTarget(UserDefaults& defaults, std::string extension)
        : defaults_(defaults), extension_(std::move(extension)) {}
    Kind kind() const override { return Kind::userDefaultsDictionary; }
    std::string keyPathInsert() const override { return "selection."; }
    std::unique_ptr<BindingSource> source(const std::string& key) const override {
        return std::make_unique<DefaultsArrayEntrySource>(defaults_, DefaultsKeys::userDefinedLanguagesArray,
                                                          "fileExtension", extension_, true, key);
    }

private:
    UserDefaults& defaults_;
    std::string extension_;
};

void invalidExtension(const std::string& message) {
    AlertRequest request;
    request.messageText = "Invalid Extension";
    request.informativeText = message;
    request.buttons = {"OK"};
    AlertService::run(request);
}

}  // namespace

UserLanguagesPane::UserLanguagesPane(LanguagesSettingsPage& root, SettingsAppController& app)
    : PSLanguage(root, app) {
    extensionsView_ = makeSection("extensionsView");
    extensionsView_->setTitle(QString("Other Languages"));
    extensionsView_->setSubtitle(
        QString("To configure other types of files, add their extensions to this list and then select one."));
    extensionsView_->setDocumentationTopic("custom-languages");
    model_ = new StaticListModel(extensionsView_);
    model_->setColumnTitle("Extension");
    table_ = new StaticListTableView(extensionsView_);
    table_->setObjectName("tableView");
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    extensionsView_->contentLayout()->addWidget(table_);
    QObject::connect(table_, &StaticListTableView::addItemClicked, table_, [this] { openAddSheet(); });
    QObject::connect(table_, &StaticListTableView::removeItemClicked, table_, [this](int row) { removeLanguage(row); });
    // Must follow setModel: that call creates the selection model connected here, and a later
    // setModel would put another in its place and leave this connection on the old one.
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, table_,
                     [this](const QModelIndex& current) {
                         if (current.isValid()) selectRow(current.row());
                     });

    processingOptionsView_ = makeSection("processingOptionsView");
    processingOptionsView_->setTitle(QString("Processing Options"));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cacheBuster_ = new QCheckBox("Run Cache Buster", processingOptionsView_);
    cacheBuster_->setObjectName("cacheBusterCheckbox");
    minifier_ = new QComboBox(processingOptionsView_);
    minifier_->setObjectName("minifierStylePopUpButton");
    for (const auto& choice : kEnvironmentalBoolChoices)
        minifier_->addItem(choice.label, QVariant::fromValue<qlonglong>(choice.number()));
    form->addRow(QString(), cacheBuster_);
    form->addRow("Minify HTML:", minifier_);
    processingOptionsView_->contentLayout()->addLayout(form);
    // Work these switches do not cover is a hook's: the link opens Hooks.
    auto* hookLine = new QHBoxLayout;
    hookLine->setContentsMargins(0, 4, 0, 0);
    auto* hookText = new QLabel("To run your own command on these files, use a hook:", processingOptionsView_);
    hookText->setObjectName("addHookTextField");
    hookLine->addWidget(hookText);
    auto* hookLink =
        LinkButton::linkButton("Add a Hook", Qt::AlignLeft, std::nullopt, processingOptionsView_);
    hookLink->setObjectName("addHookLinkButton");
    QObject::connect(hookLink, &LinkButton::triggered, hookLink, [this] { showHooks(); });
    hookLine->addWidget(hookLink);
    hookLine->addStretch(1);
    processingOptionsView_->contentLayout()->addLayout(hookLine);
    // Queued: the binding stores the edit first.
    QObject::connect(cacheBuster_, &QCheckBox::clicked, cacheBuster_,
                     [this] { languageSettingAction("shouldRunCacheBuster"); }, Qt::QueuedConnection);
    // QComboBox emits activated only when the user picks an item, not when code sets the index, so
    // loading a value into the control does not start the action.
    QObject::connect(minifier_, &QComboBox::activated, minifier_,
                     [this] { languageSettingAction("htmlMinifierStyle"); }, Qt::QueuedConnection);
}

// The sheet's parent is the window and its button handlers capture this pane, so it must not
// outlive the pane. If no sheet was made the pointer is null and delete does nothing.
UserLanguagesPane::~UserLanguagesPane() { delete sheet_.data(); }

QString UserLanguagesPane::fileTypeUIName() const {
    return selected_ ? "*." + QString::fromStdString(*selected_) : QString("Unknown File Type");
}

// The mode is not needed here: target_ already belongs to the mode last given to sectionViews, and
// is null when no listed language is selected.
std::shared_ptr<SettingsBindingTarget> UserLanguagesPane::bindingInfo(PSMode) const { return target_; }

// The two modes treat an entry without an extension differently. In a project it becomes an empty
// string and keeps a row, which selectRow refuses; in the user defaults it is left out.
std::vector<std::string> UserLanguagesPane::languagesOf(PSMode mode) const {
    std::vector<std::string> extensions;
    if (mode == PSMode::projectSettings) {
        if (LPProjectSettings* settings = appController().selectedProjectSettings())
            for (LPLanguageDefaultsUSER* language : settings->languageDefaultsUserDefined())
                extensions.push_back(language->fileExtension().value_or(""));
    } else {
        for (const Value& entry :
             appController().defaults().arrayForKey(DefaultsKeys::userDefinedLanguagesArray).value_or(Value::Array{}))
            if (const Value* e = entry.find("fileExtension"); e && e->isString()) extensions.push_back(*e->stringPtr());
    }
    // Orders by byte value, so capitals come before small letters: "XYZ" precedes "abc".
    std::stable_sort(extensions.begin(), extensions.end());
    return extensions;
}

std::vector<PSSectionView*> UserLanguagesPane::sectionViews(PSMode mode) {
    mode_ = mode;
    // Dropped before the lookup, so that a selection with no entry in this mode cannot keep the
    // target of an earlier one.
    target_.reset();
    listed_ = languagesOf(mode);
    QStringList rows;
    for (const std::string& e : listed_) rows << "*." + QString::fromStdString(e);
    model_->setEntries(rows);

    std::optional<int> row;
    // selected_ is left alone when no row matches. An extension chosen in one mode and absent from
    // the other therefore shows as unselected there, and is selected again on return.
    if (selected_)
        for (std::size_t i = 0; i < listed_.size(); ++i)
            if (sameExtension(listed_[i], *selected_)) {
                row = static_cast<int>(i);
                break;
            }
    ListRowSelection::show(table_, model_, row, ignoreSelection_);

    if (row) {
        const std::string extension = listed_[*row];
        if (mode == PSMode::projectSettings) {
            LPProjectSettings* settings = appController().selectedProjectSettings();
            ObjectContext* main = appController().modelController().contexts().mainContext();
            if (settings && main)
                for (LPLanguageDefaultsUSER* language : settings->languageDefaultsUserDefined())
                    if (sameExtension(language->fileExtension().value_or(""), extension)) {
                        target_ = SettingsBindingTarget::modelObject(*main, *language);
                        break;
                    }
        } else {
            target_ = std::make_shared<UserLanguageTarget>(appController().defaults(), extension);
        }
    }
    // Reached with nothing selected, or when the entry, the settings object or the main context
    // could not be found: the switches would have nothing to edit, so the list stands alone.
    if (!target_) return {extensionsView_};
    bindings().bind(cacheBuster_, *target_, "shouldRunCacheBuster");
    bindings().bind(minifier_, *target_, "htmlMinifierStyle");
    return {extensionsView_, processingOptionsView_, rootLanguagesController().configuredStandardOutputSectionView()};
}

// From here until the next sectionViews call, bindingInfo returns null instead of a target for an
// entry that may since have been replaced.
void UserLanguagesPane::willReloadOrResignActiveStatus() {
    target_.reset();
    PSLanguage::willReloadOrResignActiveStatus();
}

// Returns the message for the first rule the text breaks, or nullopt if it can be added. The order
// decides the message: "*.a b" is refused for its space before its asterisk is looked at. The
// blank test has to stay ahead of front(), which is undefined on an empty string.
std::optional<std::string> UserLanguagesPane::extensionProblem(const std::string& typed,
                                                               const std::vector<std::string>& listed) {
    const std::string text = lowered(typed);
    if (text.empty()) return std::string("The extension must not be blank.");
    // The unsigned char parameter matters: UTF-8 bytes above 127 could be negative as plain char,
    // and std::isspace is undefined for those.
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }))
        return std::string("The extension must not contain whitespace or newline characters.");
    if (text.find('*') != std::string::npos)
        return std::string("The extension must not contain wildcard characters (*).");
    // A slash would make the extension a path in the configuration file and
    // in the output file name pattern.
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos)
        return std::string("The extension must not contain slashes (/).");
    if (LPFileTypeForExtension(text) != LPFileTypeOther)
        return "Pelorin has built-in support for *." + text +
               " files. Select that language from the list to adjust defaults.";
    if (text.front() == '.') return std::string("The extension must not start with a period.");
    // Entries are found by extension when they are bound and when they are removed, so two with
    // the same one could not be told apart. With "foo" listed, "FOO" is refused as well.
    for (const std::string& e : listed)
        if (sameExtension(e, text))
            return "You have already added *." + text +
                   " as a custom file type. Select that extension from the list to adjust defaults.";
    return std::nullopt;
}

// Returns false when the text is refused or no project is selected. In project mode true means
// only that the work was handed to the queue: if it fails later, an alert is shown and the sheet
// stays open.
bool UserLanguagesPane::addExtension(const QString& typed) {
    const std::string text = typed.toLower().toStdString();
    if (std::optional<std::string> problem = extensionProblem(text, listed_)) {
        invalidExtension(*problem);
        return false;
    }
    // Holds its own copy of the text because in project mode it runs from the queue's callback.
    // The selection is set before the inspector update so that sectionViews can find the new row.
    // The sheet is accepted only here, once the language exists.
    auto added = [this, text] {
        selected_ = text;
        if (sheet_) sheet_->accept();
        appController().updateSettingsInspector();
    };
    if (mode_ == PSMode::projectSettings) {
        LPProject* project = appController().selectedProjectOrFramework();
        if (!project) return false;
        // The id is carried across the wait, not the pointer. The project is looked up again when
        // the queue is idle, and one that has gone by then ends in the alert below.
        const ObjectID id = project->objectID();
        ModelController& model = appController().modelController();
        model.queue().whenIdle([&model, id, text, added] {
            ObjectContext* main = model.contexts().mainContext();
            auto* p = ModelLookups::object<LPProject>(id, main);
            if (p && model.edits().createNewUserLanguageDefaults(p, text)) {
                added();
                return;
            }
            AlertRequest request;
            request.messageText = "Unable to Add Custom Language";
            request.informativeText = "Pelorin could not create settings for this file extension. Please try again.";
            request.buttons = {"OK"};
            AlertService::run(request);
        });
        return true;
    }
    UserDefaults& defaults = appController().defaults();
    // A new language starts as a copy of the "languageDefaultsOTHER" dictionary, or empty if there
    // is none. The two keys set next replace whatever the copy held for them; for "foo" the
    // pattern becomes "*-output.foo".
    Value::Dictionary language = defaults.dictionaryForKey("languageDefaultsOTHER").value_or(Value::Dictionary{});
    language["fileExtension"] = Value(text);
    language["autoOutputPathFilenamePattern"] = Value("*-output." + text);
    Value::Array all = defaults.arrayForKey(DefaultsKeys::userDefinedLanguagesArray).value_or(Value::Array{});
    all.emplace_back(std::move(language));
    defaults.set(DefaultsKeys::userDefinedLanguagesArray, Value(std::move(all)));
    added();
    return true;
}

void UserLanguagesPane::removeLanguage(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
    // Copied because the queued work uses it later, when sectionViews may have refilled listed_.
    const std::string extension = listed_[row];
    if (mode_ == PSMode::projectSettings) {
        LPProject* project = appController().selectedProjectOrFramework();
        if (!project) {
            // The row on show no longer has a project behind it, so the page is brought up to date
            // and nothing is deleted.
            appController().updateSettingsInspector();
            return;
        }
        const ObjectID id = project->objectID();
        ModelController& model = appController().modelController();
        model.queue().whenIdle([this, &model, id, extension] {
            ObjectContext* main = model.contexts().mainContext();
            if (auto* p = ModelLookups::object<LPProject>(id, main)) {
                model.edits().deleteUserLanguageDefaults(extension, p);
                // Comes before the inspector update, so that the deletion has been processed when
                // the list is read again.
                EntityValues::processPendingChanges(main);
            }
            appController().updateSettingsInspector();
        });
        return;
    }
    UserDefaults& defaults = appController().defaults();
    Value::Array all = defaults.arrayForKey(DefaultsKeys::userDefinedLanguagesArray).value_or(Value::Array{});
    // Erases each entry that matches, not just the first, so a duplicate does not survive the
    // removal.
    std::erase_if(all, [&](const Value& entry) {
        return DefaultsArrayEntrySource::matches(entry, "fileExtension", extension, true);
    });
    defaults.set(DefaultsKeys::userDefinedLanguagesArray, Value(std::move(all)));
    // selected_ may still name the removed extension; sectionViews then finds no row for it and
    // shows the list alone.
    appController().updateSettingsInspector();
}

void UserLanguagesPane::selectRow(int row) {
    // ignoreSelection_ is true while ListRowSelection::show moves the selection, so that the
    // page's own change does not ask for another update from inside sectionViews.
    if (ignoreSelection_ || row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
    const std::string& extension = listed_[row];
    // An empty extension is a project entry that has none, and there is nothing to select it by.
    // Choosing the current extension again, in whatever case, changes nothing and skips the
    // update.
    if (extension.empty() || (selected_ && sameExtension(*selected_, extension))) return;
    selected_ = extension;
    appController().updateSettingsInspector();
}

// Keeps the mode the page was shown in: a project's page leads to that project's hooks, otherwise
// to the hooks for new projects.
void UserLanguagesPane::showHooks() {
    SettingsListPane* list = appController().settingsListPane();
    if (!list) return;
    if (mode_ == PSMode::projectSettings)
        list->setSelectedCategory(PSCategories::hooks);
    else
        list->setSelectedCategoryNewProjectDefaultsMode(PSCategories::hooks);
}

// The sheet is built on first use and kept, so the field has to be cleared on each opening or it
// would still show the last text.
void UserLanguagesPane::openAddSheet() {
    if (!sheet_) {
        sheet_ = new QDialog(table_->window());
        sheet_->setObjectName("addExtensionSheetWindow");
        sheet_->setWindowTitle("Add File Extension");
        auto* column = new QVBoxLayout(sheet_);
        column->addWidget(new QLabel("Enter a file extension, without the period:", sheet_));
        sheetField_ = new QLineEdit(sheet_);
        sheetField_->setObjectName("addExtensionSheetTextField");
        column->addWidget(sheetField_);
        auto* buttons = new QDialogButtonBox(sheet_);
        QPushButton* add = buttons->addButton("Add", QDialogButtonBox::AcceptRole);
        add->setObjectName("addExtensionSheetAddButton");
        add->setDefault(true);
        QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
        cancel->setObjectName("addExtensionSheetCancelButton");
        column->addWidget(buttons);
        // Add calls addExtension and does not accept the dialog itself, so a refused extension
        // leaves the sheet open with the text still there to correct.
        QObject::connect(add, &QPushButton::clicked, sheet_, [this] { addExtension(sheetField_->text()); });
        QObject::connect(cancel, &QPushButton::clicked, sheet_, [this] { sheet_->reject(); });
    }
    sheetField_->clear();
    sheet_->setWindowModality(Qt::WindowModal);
    // open returns at once, unlike exec; the outcome arrives through the button handlers.
    sheet_->open();
}

}  // namespace pelorin
