#pragma once
// A language's settings pane built from its table (LanguagePaneTables.h):
// one titled section per section title, with a "Documentation" link, and
// one control per row, named after the row's outlet. Binding ties every
// control to the settings of one mode: a project's defaults and settings
// objects, or the user defaults that new projects start from. A user's edit
// of a language default (not of a project-wide setting) is passed to the
// language-setting handler after it is stored, so that the caller can offer
// it to the project's existing files.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/ManagedObject.h"
#include "ui/settings/languages/panes/LanguagePaneTables.h"

namespace pelorin {

class BindingSource;
class Binding;
class ObjectContext;
class UserDefaults;

// Which settings a pane edits: mode 0 a project's (its objects in the main
// context), mode 1 the defaults of new projects.
struct LanguagePaneTarget {
    int mode = 0;
    ObjectContext* mainContext = nullptr;
    ObjectID project = 0;
    UserDefaults* defaults = nullptr;
};

// The value a row edits for that target; null when there is nothing to edit
// (project mode without a project).
std::unique_ptr<BindingSource> languageOptionSource(const LanguagePaneSpec& spec, const LanguageOption& option,
                                                    const LanguagePaneTarget& target);

class LanguageOptionsPane : public QWidget {
    Q_OBJECT
public:
    using SourceMaker = std::function<std::unique_ptr<BindingSource>(const LanguageOption&)>;
    using SettingHandler = std::function<void(const LanguageOption&, QWidget* control)>;

    explicit LanguageOptionsPane(const LanguagePaneSpec& spec, QWidget* parent = nullptr);
    ~LanguageOptionsPane() override;

    const LanguagePaneSpec& spec() const { return spec_; }
    // The section widgets, in the table's order; a caller may show them in
    // its own container.
    const std::vector<QWidget*>& sections() const { return sections_; }
    // The section's body, where a pane adds controls of its own.
    QWidget* sectionBody(int index) const;
    QWidget* control(const std::string& outlet) const;

    // Binds every row for `target` (standard rules); false, nothing bound,
    // when the target has nothing to edit.
    bool bind(const LanguagePaneTarget& target);
    // Binds every row to what `makeSource` gives; rows it gives null for
    // stay unbound.
    void bindWith(const SourceMaker& makeSource);
    // Removes every binding; afterwards no control moves or writes.
    void unbind();
    bool isBound() const { return !bindings_.empty(); }

    void setLanguageSettingHandler(SettingHandler handler) { settingHandler_ = std::move(handler); }

private:
    void build();
    void userChanged(const LanguageOption& option, QWidget* control);

    const LanguagePaneSpec& spec_;
    std::vector<QWidget*> sections_;
    std::vector<QWidget*> bodies_;
    std::vector<std::pair<const LanguageOption*, QWidget*>> controls_;
    std::vector<Binding*> bindings_;
    std::vector<QMetaObject::Connection> actions_;
    SettingHandler settingHandler_;
};

}  // namespace pelorin
