#pragma once
// Paints the cells of the log's outline and measures their rows, by the
// kind of node a row shows:
//   - an entry: its number badge, its title, its project's name and the
//     time it was logged;
//   - a text row: the message, wrapped to the pane's width;
//   - a checked file: its name and how many issues it has;
//   - an issue: its line number on a small plate, the checker's reason
//     wrapped beside it, the rule as a link, and the offending source line
//     with the reported column marked.
// Colours come from Palette::current(). Main thread only.
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Value.h"
#include "ui/kit/PaintedTexts.h"

namespace pelorin {

class LogNode;
class SyntaxErrorEntry;

class LogCellDelegate : public QStyledItemDelegate, public PaintedTexts {
    Q_OBJECT

public:
    static constexpr int kEntryRowHeight = 32;
    static constexpr int kFileRowHeight = 26;

    explicit LogCellDelegate(QObject* parent = nullptr);
    ~LogCellDelegate() override;

    // Whether an entry's badge shows its chevron instead of its number.
    void setChevronTest(std::function<bool(const LogNode&)> test) { chevronTest_ = std::move(test); }
    // The width rows are laid out for (text rows wrap to it). Returns
    // whether it changed.
    bool setRowWidth(int width);
    int rowWidth() const { return rowWidth_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    std::vector<Run> paintedTexts(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const override;

    // Where, from the top of the row, the row's mark sits: the dot of an
    // issue, the elbow of a text row, the middle of a file's chevron.
    double markY(const LogNode& node, const QFont& font) const;
    // The area of an issue row's rule link within `row`; empty when the
    // issue names no rule.
    QRect ruleLinkRect(const QRect& row, const SyntaxErrorEntry& issue, const QFont& font) const;
    // The area of an entry row's title within `row`.
    QRect titleRect(const QRect& row, const LogNode& node, const QFont& font) const;

    // Forgets the measured heights (of text and issue rows) of `node` and
    // everything below it; of every node.
    void forget(const LogNode& node);
    void forgetAll() { heights_.clear(); }

    // The time of day an entry was logged, hours, minutes and seconds in
    // the user's locale.
    static QString timestampText(Date date);
    // The index of the source character to mark in an issue's evidence:
    // the reported column less one, or -1 when that falls outside the text.
    static int highlightIndex(const SyntaxErrorEntry& issue);
    // The rule a link titled `title` names: the title with "[" and "]"
    // trimmed from both ends.
    static std::string ruleNameFromLinkTitle(std::string_view title);

private:
    struct Height {
        int width;
        int height;
    };
    int textRowHeight(const LogNode& node, const QString& text, const QFont& font) const;

    std::function<bool(const LogNode&)> chevronTest_;
    int rowWidth_ = 400;
    mutable std::unordered_map<const LogNode*, Height> heights_;
};

}  // namespace pelorin
