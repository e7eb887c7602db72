#pragma once
// The condition editor of a hook: a pop-up for any, all or none of the
// rows, then one row per comparison (the file's path to compare, the
// operator, a case switch and the text) with buttons that add a row below
// or remove it (the last row stays). A condition that cannot be shown as
// rows is shown as its text, read-only, with a button that replaces it by
// a new condition. Every edit reports the whole condition.
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/Predicate.h"
#include "ui/settings/hooks/HookConditionRows.h"

class QComboBox;
class QVBoxLayout;

namespace pelorin {

class HookConditionEditor : public QWidget {
    Q_OBJECT
  public:
    explicit HookConditionEditor(QWidget* parent = nullptr);

    void setCondition(const std::optional<Predicate>& condition);
    // The condition shown (rows), or the one given when it has no rows.
    std::optional<Predicate> condition() const;
    // The rows shown; none while a condition of another shape is shown.
    const std::optional<HookConditionRows>& rows() const { return rows_; }
    void setChangeHandler(std::function<void(const Predicate&)> changed) { changed_ = std::move(changed); }

    // Edits, as the controls make them.
    void setMatch(HookConditionRows::Match match);
    void setRow(std::size_t index, const HookConditionRow& row);
    void addRow(std::size_t after);
    void removeRow(std::size_t index);

  private:
    void rebuild();
    void report();

    std::optional<HookConditionRows> rows_;
    std::optional<Predicate> other_;
    std::function<void(const Predicate&)> changed_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace pelorin
