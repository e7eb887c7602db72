#pragma once
// The option table of the Terser and ESLint pages: group rows (a title, a
// description and the Show/Hide Descriptions link) and setting rows (a check
// box titled with the capitalised name, a value field where the setting
// takes one, a documentation link for rules that have a page, and the
// description unless descriptions are hidden). Rows are never selected.
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/settings/tools/LintSettingRows.h"

class QLineEdit;
class QVBoxLayout;

namespace pelorin {

class PSSectionView;

class LintSettingsTable : public QWidget {
    Q_OBJECT
public:
    enum class Kind { terser, esLint, babel };
    struct Handlers {
        std::function<void(const LintSettingRow& row, bool active)> checked;
        std::function<void(const LintSettingRow& row, const QString& value)> valueEdited;
        // `anchor`: the row's view.
        std::function<void(const LintSettingRow& row, QWidget* anchor)> documentation;
        std::function<void()> toggleDescriptions;
    };

    LintSettingsTable(Kind kind, QWidget* parent = nullptr);

    // A page's table section: borderless, holding a table of kind.
    static LintSettingsTable* addToSection(PSSectionView* section, Kind kind);
    // A page's search section above the table: neither border nor
    // background, holding the search field (object name "searchField", with
    // a clear button) whose every change calls edited.
    static QLineEdit* addSearchField(PSSectionView* section, const QString& placeholder,
                                     std::function<void()> edited);

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    void setRows(std::vector<LintSettingRow> rows, bool showDescriptions);
    const std::vector<LintSettingRow>& rows() const { return rows_; }
    // The row widget of a setting (object name "row-" plus its name).
    QWidget* rowWidget(const std::string& name) const;

    // "Hide Descriptions" / "Show Descriptions".
    static QString descriptionsLinkTitle(bool showing);
    // The check box's title: the first letter of each word in capitals, the
    // rest in lower case; only white space separates words.
    static QString capitalized(const std::string& name);

private:
    void rebuild();

    Kind kind_;
    Handlers handlers_;
    std::vector<LintSettingRow> rows_;
    bool showDescriptions_ = true;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace pelorin
