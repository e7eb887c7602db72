/*
 * Measures and paints the rows of the log outline, choosing by the node's type: entry, message
 * text, file summary or syntax issue. The view's width comes in through setRowWidth; sizeHint lays
 * texts out at that width and caches the heights per node, and paint lays them out again to draw.
 * paintedTexts reports the same texts with their places, and titleRect and ruleLinkRect give
 * single parts. These methods share the helpers and constants below, so that reported places
 * follow the painting. A node has to be passed to forget before it is destroyed, because the cache
 * is keyed by its address.
 */
#include "ui/log/LogCellDelegate.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "log/AppMessageEntry.h"
#include "log/LogAnchorText.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"
#include "platform/Dates.h"
#include "ui/kit/OneLineText.h"
#include "ui/kit/Palette.h"
#include "ui/log/LogItemModel.h"
#include "ui/log/LogNumberView.h"
#include "ui/log/LogOutlineRowView.h"

namespace pelorin {

namespace {

// Pixel distances shared by measuring, painting and paintedTexts. A distance that is changed or
// added in one of them has to be followed in the others, or text will run out of its row or away
// from its reported place.
constexpr int kRightMargin = 14;
constexpr int kBadgeX = 10;
constexpr int kTextTop = 6;
constexpr int kTextBottom = 12;
constexpr int kIssueTop = 6;
constexpr int kPlateHeight = 16;
constexpr int kPlateMinimumWidth = 22;
constexpr int kIssueGap = 5;
constexpr int kIssueBottom = 11;
constexpr int kGap = 10;

QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal) {
    // A font set in pixels reports a point size of -1, so the size is scaled in whichever unit the
    // font uses. The pixel size is kept at 1 or more because Qt refuses zero.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}

QFont fixedFont(const QFont& base, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 0.95);
    else font.setPixelSize(base.pixelSize());
    font.setWeight(weight);
    return font;
}

// Messages of tools keep their columns (code frames, tables); the
// application's own messages read as prose.
QFont messageFont(const LogNode& node, const QFont& base) {
    // The type of the parent entry decides; a node without a parent gets the fixed-width font.
    LogNodePtr parent = node.parent();
    if (parent && dynamic_cast<const AppMessageEntry*>(parent.get())) return base;
    return fixedFont(base, QFont::Normal);
}

QFont titleFont(const QFont& base) { return scaled(base, 1.0, QFont::DemiBold); }

// An entry's title on one line (a file's name may hold a line break).
QString titleText(const LogAnchorEntry& entry) {
    return oneLineText(QString::fromStdString(entry.anchorRowPrimaryText()));
}
QFont detailFont(const QFont& base) { return scaled(base, 0.92); }
QFont plateFont(const QFont& base) { return scaled(base, 0.82, QFont::DemiBold); }
QFont evidenceFont(const QFont& base) { return fixedFont(base, QFont::Bold); }

// Lays `text` out in lines of `width`, breaking between words where it can
// and anywhere else where it must; returns the height taken.
double layOut(QTextLayout& layout, const QString& text, const QFont& font, int width) {
    QString shown = text;
    // QTextLayout handles a single paragraph and does not break at a newline, but does at a line
    // separator. One character replaces one, so positions in the text stay the same.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    double y = 0;
    layout.beginLayout();
    // Each line takes as much of the remaining text as fits its width, and createLine returns an
    // invalid line once the text is used up. The caller keeps the layout and can draw it
    // afterwards.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The floor of 20 keeps the layout going when a row is so narrow that the margins leave
        // zero or less.
        line.setLineWidth(std::max(width, 20));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The width `text` takes, rounded up with room to spare, so that a text
// given exactly this width is never cut short.
int textWidth(const QString& text, const QFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2;
}

int plateWidth(const SyntaxErrorEntry& issue, const QFont& base) {
    // The spare 8 leaves room on both sides of the number, and the minimum gives short numbers
    // plates of equal width.
    return std::max(kPlateMinimumWidth, textWidth(QString::number(issue.adjustedLineNumber()), plateFont(base)) + 8);
}

// Where an issue row's parts go in `row`: the line-number plate, then the
// reason wrapped beside it (its first line level with the plate), the rule
// link at the right of the first line, and the source line below them.
struct IssueLayout {
    QRect link;
    QPointF reasonOrigin;
    int evidenceTop = 0;
    int height = 0;
};

// Uses only the left, top and width of the row, so sizeHint can call it before a height is known.
// As well as returning the places, it fills `reason` with the wrapped text, ready to draw at
// reasonOrigin.
IssueLayout layOutIssue(const QRect& row, const SyntaxErrorEntry& issue, const QFont& base, QTextLayout& reason) {
    IssueLayout layout;
    const int textLeft = row.left() + LogOutlineRowView::kContentX;
    const int textRight = row.left() + row.width() - kRightMargin;
    if (issue.ruleName() && !issue.ruleName()->empty()) {
        // The link is placed first because its left edge limits the reason. It may take at most a
        // third of the text's width: 100 out of 300, however long the rule's name is.
        const int width = std::min(textWidth(QString::fromStdString(*issue.ruleName()), detailFont(base)),
                                   std::max(0, textRight - textLeft) / 3);
        layout.link = QRect(textRight - width, row.top() + kIssueTop, width, kPlateHeight);
    }
    const int reasonLeft = textLeft + plateWidth(issue, base) + 8;
    const int reasonRight = layout.link.isEmpty() ? textRight : layout.link.left() - kGap;
    const double lineHeight = QFontMetricsF(base).height();
    const double reasonHeight =
        layOut(reason, QString::fromStdString(issue.reason()), base, std::max(0, reasonRight - reasonLeft));
    // Centres the first line on the plate. With a line height of 20 the offset is (16 - 20) / 2 =
    // -2, so in a row at 0 the reason starts at 4 while the plate starts at 6.
    layout.reasonOrigin = QPointF(reasonLeft, row.top() + kIssueTop + (kPlateHeight - lineHeight) / 2);
    const double topsEnd = std::max<double>(row.top() + kIssueTop + kPlateHeight, layout.reasonOrigin.y() + reasonHeight);
    layout.evidenceTop = static_cast<int>(std::ceil(topsEnd)) + kIssueGap;
    layout.height = layout.evidenceTop - row.top() + QFontMetrics(evidenceFont(base)).height() + kIssueBottom;
    return layout;
}


}  // namespace

LogCellDelegate::LogCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

LogCellDelegate::~LogCellDelegate() = default;

// Returns whether the width changed, and with it possibly the row heights. The cache is not
// emptied: each cached height carries the width it was measured at and is ignored at another.
bool LogCellDelegate::setRowWidth(int width) {
    if (width == rowWidth_) return false;
    rowWidth_ = width;
    return true;
}

// Drops the heights of the node and of everything below it. It reads the children, so the node
// must still be alive. A height left behind could be taken for that of a new node at the same
// address. A lookup compares only the width, so a changed text or font also needs this call.
void LogCellDelegate::forget(const LogNode& node) {
    heights_.erase(&node);
    for (const auto& child : node.children()) forget(*child);
}

QString LogCellDelegate::timestampText(Date date) {
    // Rounded to the nearest millisecond, as plain truncation could turn a value just under a full
    // second into the second before.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(unixSecondsFromDate(date) * 1000.0)));
    QLocale locale;
    // The locale's short time with seconds added where it has none.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        // "h:mm AP" becomes "h:mm:ss AP", with the seconds right behind the minutes. A format
        // without "mm" is left as it is.
        const qsizetype minutes = format.lastIndexOf(QLatin1String("mm"));
        if (minutes >= 0) format.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(when.time(), format);
}

// Turns the reported column, counted from 1, into an index into the source line, or -1 when there
// is nothing to mark. For "var a", column 5 gives 4, while columns 0 and 6 give -1. The length is
// that of the QString, the form in which paint cuts the line up.
int LogCellDelegate::highlightIndex(const SyntaxErrorEntry& issue) {
    const qint64 index = issue.adjustedCharacterNumber() - 1;
    const qsizetype length = QString::fromStdString(issue.evidence()).size();
    return index >= 0 && index < length ? static_cast<int>(index) : -1;
}

std::string LogCellDelegate::ruleNameFromLinkTitle(std::string_view title) {
    // Both kinds of bracket are stripped at both ends, however many there are: "[no-undef]" gives
    // "no-undef", and a title of brackets alone gives an empty name. Brackets inside the name
    // stay.
    const auto bracket = [](char c) { return c == '[' || c == ']'; };
    while (!title.empty() && bracket(title.front())) title.remove_prefix(1);
    while (!title.empty() && bracket(title.back())) title.remove_suffix(1);
    return std::string(title);
}

// Gives the cached height if it was measured at the present width, and otherwise lays the text out
// and stores the result. Wrapping a long tool message is the costly part, and a view asks for
// heights often.
int LogCellDelegate::textRowHeight(const LogNode& node, const QString& text, const QFont& font) const {
    auto found = heights_.find(&node);
    if (found != heights_.end() && found->second.width == rowWidth_) return found->second.height;
    QTextLayout layout;
    const double height = layOut(layout, text, font, rowWidth_ - LogOutlineRowView::kContentX - kRightMargin);
    const int rowHeight = kTextTop + static_cast<int>(std::ceil(height)) + kTextBottom;
    heights_[&node] = {rowWidth_, rowHeight};
    return rowHeight;
}

QSize LogCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Measured at the width from setRowWidth, not at option.rect. Entries and file summaries have
    // fixed heights; messages and issues depend on how their text wraps. An index without a node,
    // or a node of another type, gets height 0.
    const LogNode* node = LogItemModel::nodeAt(index);
    if (!node) return {rowWidth_, 0};
    if (dynamic_cast<const LogAnchorEntry*>(node)) return {rowWidth_, kEntryRowHeight};
    if (auto text = dynamic_cast<const LogAnchorText*>(node)) {
        return {rowWidth_, textRowHeight(*node, QString::fromStdString(text->text()), messageFont(*node, option.font))};
    }
    if (dynamic_cast<const SyntaxFileSummaryEntry*>(node)) return {rowWidth_, kFileRowHeight};
    if (auto issue = dynamic_cast<const SyntaxErrorEntry*>(node)) {
        auto found = heights_.find(node);
        if (found != heights_.end() && found->second.width == rowWidth_) return {rowWidth_, found->second.height};
        QTextLayout reason;
        // The row's height is passed as 0 because it is what is being worked out. The wrapped
        // reason is thrown away here and only the height is kept.
        const IssueLayout layout = layOutIssue(QRect(0, 0, rowWidth_, 0), *issue, option.font, reason);
        heights_[node] = {rowWidth_, layout.height};
        return {rowWidth_, layout.height};
    }
    return {rowWidth_, 0};
}

// The height, from the row's top, at which a mark beside the row lines up with its first line: for
// an issue the middle of the plate, 6 + 16 / 2 = 14, and for a message the middle of its first
// text line. Entries, and types not listed, give 0.
double LogCellDelegate::markY(const LogNode& node, const QFont& font) const {
    if (dynamic_cast<const SyntaxErrorEntry*>(&node)) return kIssueTop + kPlateHeight / 2.0;
    if (dynamic_cast<const LogAnchorText*>(&node)) return kTextTop + QFontMetricsF(messageFont(node, font)).height() / 2.0;
    if (dynamic_cast<const SyntaxFileSummaryEntry*>(&node)) return kFileRowHeight / 2.0 + 1;
    return 0;
}

QRect LogCellDelegate::titleRect(const QRect& row, const LogNode& node, const QFont& font) const {
    auto entry = dynamic_cast<const LogAnchorEntry*>(&node);
    if (!entry) return {};
    const QString time = timestampText(entry->timestamp());
    const int timeWidth = textWidth(time, detailFont(font));
    // The time keeps its full width and the title gets what is left. If that is negative, the
    // inner max makes it 0, since std::clamp needs an upper bound that is not below the lower one.
    const int available = row.width() - LogOutlineRowView::kContentX - kRightMargin - timeWidth - kGap;
    const int width = std::clamp(textWidth(titleText(*entry), titleFont(font)), 0, std::max(0, available));
    return {row.left() + LogOutlineRowView::kContentX, row.top(), width, row.height()};
}

QRect LogCellDelegate::ruleLinkRect(const QRect& row, const SyntaxErrorEntry& issue, const QFont& font) const {
    QTextLayout reason;
    // Repeats the whole issue layout, so the rectangle is the one paint uses, provided that row
    // and font are the same. Empty for an issue without a rule.
    return layOutIssue(row, issue, font, reason).link;
}

// Lists the texts of a row with their places, following paint branch by branch. The texts are
// given in full even where paint elides or clips them, and tabs in a source line are kept. A part
// added to paint needs its counterpart here.
std::vector<PaintedTexts::Run> LogCellDelegate::paintedTexts(const QStyleOptionViewItem& option,
                                                             const QModelIndex& index) const {
    const LogNode* node = LogItemModel::nodeAt(index);
    if (!node) return {};
    const QRect row = option.rect;
    const int textLeft = row.left() + LogOutlineRowView::kContentX;
    const int textRight = row.right() - kRightMargin;
    std::vector<Run> runs;
    if (auto entry = dynamic_cast<const LogAnchorEntry*>(node)) {
        const QString time = timestampText(entry->timestamp());
        const int timeWidth = textWidth(time, detailFont(option.font));
        runs.push_back({QRect(textRight - timeWidth, row.top(), timeWidth, row.height()), time});
        const QRect title = titleRect(row, *node, option.font);
        runs.push_back({title, titleText(*entry)});
        // The project's name fills the space between title and time. With textRight at 385, a time
        // 60 wide and a title ending at 199, it starts at 210 and gets 385 - 60 - 10 - 210 = 105.
        // At 24 or less it is left out, here and in paint.
        const int projectLeft = title.right() + 1 + kGap;
        const int projectWidth = textRight - timeWidth - kGap - projectLeft;
        const QString project = QString::fromStdString(entry->anchorRowSecondaryText());
        if (projectWidth > 24 && !project.isEmpty())
            runs.push_back({QRect(projectLeft, row.top(), projectWidth, row.height()), project});
    } else if (auto text = dynamic_cast<const LogAnchorText*>(node)) {
        runs.push_back({QRect(textLeft, row.top() + kTextTop, textRight - textLeft, row.height() - kTextTop),
                        QString::fromStdString(text->text())});
    } else if (dynamic_cast<const SyntaxFileSummaryEntry*>(node)) {
        runs.push_back({QRect(textLeft, row.top(), textRight - textLeft, row.height()),
                        LogItemModel::displayText(*node)});
    } else if (auto issue = dynamic_cast<const SyntaxErrorEntry*>(node)) {
        QTextLayout reason;
        const IssueLayout layout = layOutIssue(row, *issue, option.font, reason);
        if (!layout.link.isEmpty()) runs.push_back({layout.link, QString::fromStdString(*issue->ruleName())});
        // The layout's own bounds start near (0, 0) and are moved to where the reason is drawn;
        // rounding outwards keeps the whole text inside.
        const QRectF reasonArea = reason.boundingRect().translated(layout.reasonOrigin);
        runs.push_back({reasonArea.toAlignedRect(), QString::fromStdString(issue->reason())});
        const int lineHeight = QFontMetrics(evidenceFont(option.font)).height();
        runs.push_back({QRect(textLeft, layout.evidenceTop, textRight - textLeft, lineHeight),
                        QString::fromStdString(issue->evidence())});
    }
    return runs;
}

void LogCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LogNode* node = LogItemModel::nodeAt(index);
    if (!node) return;
    const Palette& palette = Palette::current();
    const QRect row = option.rect;
    const int textLeft = row.left() + LogOutlineRowView::kContentX;
    const int textRight = row.right() - kRightMargin;
    // The branches change pen, font, brush and clipping freely; the restore at the end keeps all
    // that from reaching the next row.
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    if (auto entry = dynamic_cast<const LogAnchorEntry*>(node)) {
        LogNumberView badge;
        badge.setResultType(entry->resultType());
        badge.setLogEntryNumber(entry->logEntryNumber());
        // A chevron test, if one is set, takes precedence over the node's own expanded state.
        badge.setDrawChevron(chevronTest_ ? chevronTest_(*node) : node->isExpanded());
        const QRectF badgeFrame(row.left() + kBadgeX, row.top() + (row.height() - LogNumberView::kHeight) / 2,
                                LogNumberView::kWidth, LogNumberView::kHeight);
        badge.paint(*painter, badgeFrame, palette);

        const QString time = timestampText(entry->timestamp());
        const QFont detail = detailFont(option.font);
        painter->setFont(detail);
        // Secondary, as the project's name: it reads on the log's ground.
        painter->setPen(palette.secondaryLabelColor);
        const int timeWidth = textWidth(time, detail);
        painter->drawText(QRect(textRight - timeWidth, row.top(), timeWidth, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter, time);

        const QRect title = titleRect(row, *node, option.font);
        painter->setFont(titleFont(option.font));
        painter->setPen(palette.primaryLabelColor);
        painter->drawText(
            title, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(titleText(*entry), Qt::ElideMiddle, title.width()));

        const int projectLeft = title.right() + 1 + kGap;
        const int projectWidth = textRight - timeWidth - kGap - projectLeft;
        const QString project = QString::fromStdString(entry->anchorRowSecondaryText());
        if (projectWidth > 24 && !project.isEmpty()) {
            painter->setFont(detail);
            painter->setPen(palette.secondaryLabelColor);
            painter->drawText(QRect(projectLeft, row.top(), projectWidth, row.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(project, Qt::ElideRight, projectWidth));
        }
    } else if (auto text = dynamic_cast<const LogAnchorText*>(node)) {
        QTextLayout layout;
        // sizeHint keeps only the height, so the lines are built again here. The layout carries
        // its own font, but draws in the painter's pen.
        layOut(layout, QString::fromStdString(text->text()), messageFont(*node, option.font), textRight - textLeft);
        painter->setPen(palette.secondaryLabelColor);
        layout.draw(painter, QPointF(textLeft, row.top() + kTextTop));
    } else if (auto summary = dynamic_cast<const SyntaxFileSummaryEntry*>(node)) {
        // A file with child nodes, its issues, is shown in the warning colour, and one without in
        // the success colour.
        const bool issues = summary->childrenCount() > 0;
        painter->setFont(option.font);
        painter->setPen(issues ? palette.warningTextColor : palette.successTextColor);
        const QString shown = LogItemModel::displayText(*node);
        painter->drawText(QRect(textLeft, row.top(), textRight - textLeft, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(shown, Qt::ElideMiddle, textRight - textLeft));
    } else if (auto issue = dynamic_cast<const SyntaxErrorEntry*>(node)) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // The line number, in the background colour on a label-coloured plate.
        const QRectF plate(textLeft, row.top() + kIssueTop, plateWidth(*issue, option.font), kPlateHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.primaryLabelColor);
        painter->drawRoundedRect(plate, 2, 2);
        painter->setFont(plateFont(option.font));
        painter->setPen(palette.appBackgroundColor);
        painter->drawText(plate, Qt::AlignCenter, QString::number(issue->adjustedLineNumber()));

        QTextLayout reason;
        // Has to run before the drawing below: it places the link and the source line, and fills
        // the reason that is drawn.
        const IssueLayout layout = layOutIssue(row, *issue, option.font, reason);
        if (!layout.link.isEmpty()) {
            painter->setFont(detailFont(option.font));
            painter->setPen(palette.linkTextColor);
            painter->drawText(layout.link, Qt::AlignRight | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(QString::fromStdString(*issue->ruleName()),
                                                                Qt::ElideRight, layout.link.width()));
        }
        painter->setPen(palette.primaryLabelColor);
        reason.draw(painter, layout.reasonOrigin);

        // The source line, a tab shown as one space so that columns stay
        // where the checker counted them, with the reported column marked.
        QString evidence = QString::fromStdString(issue->evidence());
        // One character for one, so the index from highlightIndex, taken from the unchanged source
        // line, also fits this copy.
        evidence.replace(QLatin1Char('\t'), QLatin1Char(' '));
        const QFont code = evidenceFont(option.font);
        painter->setFont(code);
        const QFontMetricsF metrics(code);
        const QRectF line(textLeft, layout.evidenceTop, textRight - textLeft, metrics.height());
        // A source line is neither wrapped nor elided, so one that is too long is cut off at the
        // right margin.
        painter->setClipRect(line);
        const int mark = highlightIndex(*issue);
        const auto drawPiece = [&](qsizetype from, qsizetype count, const QColor& colour) {
            // Each piece starts where the text before it ends, measured from the start of the
            // line, so the pieces join up as one line. A piece starting beyond the right edge gets
            // a width of 0.
            const double x = line.left() + metrics.horizontalAdvance(evidence.left(from));
            painter->setPen(colour);
            painter->drawText(QRectF(x, line.top(), std::max(0.0, line.right() - x), line.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, evidence.mid(from, count));
        };
        if (mark < 0) {
            drawPiece(0, evidence.size(), palette.primaryLabelColor);
        } else {
            const double x = line.left() + metrics.horizontalAdvance(evidence.left(mark));
            // At least 4 wide, so that the mark can be seen even on a very thin character.
            const double width = std::max(metrics.horizontalAdvance(evidence.mid(mark, 1)), 4.0);
            painter->fillRect(QRectF(x, line.top(), width, line.height()), palette.statusRedStrokeColor);
            // For "var a;" with mark 4 the pieces are "var ", "a" and ";", the last of length 6 -
            // 4 - 1 = 1. A mark on the last character leaves an empty last piece. The fill comes
            // first, or it would cover the marked character.
            drawPiece(0, mark, palette.primaryLabelColor);
            drawPiece(mark, 1, Qt::white);
            drawPiece(mark + 1, evidence.size() - mark - 1, palette.primaryLabelColor);
        }
    }
    painter->restore();
}

}  // namespace pelorin
