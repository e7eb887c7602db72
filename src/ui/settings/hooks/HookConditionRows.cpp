/*
 * Converts a condition between its predicate form and the flat list of rows the editor shows.
 * Reading is strict: a single part that a row cannot express refuses the whole condition, so that
 * writing the rows back loses nothing. The tables of paths and operators serve both as the
 * editor's menus and as the list of what reading accepts. Writing wraps the rows in an or, an and,
 * or a negated or, according to the match.
 */
#include "ui/settings/hooks/HookConditionRows.h"

namespace pelorin {

const std::vector<HookConditionRows::Key>& HookConditionRows::keys() {
    // An entry added here becomes a choice in the editor and is accepted by rowOf as well.
    static const std::vector<Key> all = {
        {"inputFilename", "Filename"},
        {"inputFullPath", "Path From Disk Root"},
        {"inputAbbreviatedPath", "Path From Project Root"},
        {"outputFullPath", "Output Path From Disk Root"},
        {"outputAbbreviatedPath", "Output Path From Project Root"},
    };
    return all;
}

const std::vector<HookConditionRows::Operator>& HookConditionRows::operators() {
    static const std::vector<Operator> all = {
        {PredicateOperator::Contains, "contains"},  {PredicateOperator::BeginsWith, "begins with"},
        {PredicateOperator::EndsWith, "ends with"}, {PredicateOperator::EqualTo, "is"},
        {PredicateOperator::NotEqualTo, "is not"},  {PredicateOperator::Like, "is like"},
        {PredicateOperator::Matches, "matches"},
    };
    return all;
}

Predicate HookConditionRows::defaultCondition() {
    // An or group even for one row, which is the same shape toPredicate gives a single row under
    // any.
    return Predicate::orPredicate({Predicate::comparison("inputFullPath", PredicateOperator::Contains,
                                                         Value(std::string()), PredicateCaseInsensitive)});
}

namespace {

std::optional<HookConditionRow> rowOf(const Predicate& p) {
    if (p.kind() != Predicate::Kind::Comparison) return std::nullopt;
    const PredicateComparison& c = p.comparisonValue();
    // Only a path on the left and a text constant on the right fit a row. inputFilename == 3 is
    // refused because its constant is a number.
    if (!c.left.isKeyPath() || c.right.isKeyPath() || !c.right.constant.isString()) return std::nullopt;
    std::optional<std::string> canonical;
    for (const HookConditionRows::Key& k : HookConditionRows::keys())
        if (k.keyPath == c.left.keyPath) canonical = k.keyPath;
    if (!canonical) return std::nullopt;
    bool offered = false;
    for (const HookConditionRows::Operator& o : HookConditionRows::operators())
        offered = offered || o.op == c.op;
    // Any option bit besides the case one refuses the row, as the row has no place to keep it:
    // CONTAINS[cd] still has a bit left after the mask.
    if (!offered || (c.options & ~unsigned(PredicateCaseInsensitive)) != 0) return std::nullopt;
    HookConditionRow row;
    row.keyPath = *canonical;
    row.op = c.op;
    row.caseInsensitive = (c.options & PredicateCaseInsensitive) != 0;
    row.value = *c.right.constant.stringPtr();
    return row;
}

std::optional<std::vector<HookConditionRow>> rowsOf(const std::vector<Predicate>& list) {
    std::vector<HookConditionRow> rows;
    for (const Predicate& p : list) {
        std::optional<HookConditionRow> row = rowOf(p);
        // One comparison that does not fit refuses the list; skipping it would change the
        // condition's meaning.
        if (!row) return std::nullopt;
        rows.push_back(*row);
    }
    return rows;
}

}  // namespace

std::optional<HookConditionRows> HookConditionRows::fromPredicate(const Predicate& predicate) {
    HookConditionRows out;
    switch (predicate.kind()) {
        case Predicate::Kind::Comparison:
            // A lone comparison keeps the default match, any, so toPredicate later returns it as
            // an or of one.
            if (std::optional<HookConditionRow> row = rowOf(predicate)) {
                out.rows = {*row};
                return out;
            }
            return std::nullopt;
        case Predicate::Kind::Or:
        case Predicate::Kind::And: {
            std::optional<std::vector<HookConditionRow>> rows = rowsOf(predicate.subpredicates());
            // An empty group is refused too, since the editor needs at least one row.
            if (!rows || rows->empty()) return std::nullopt;
            out.match = predicate.kind() == Predicate::Kind::Or ? Match::any : Match::all;
            out.rows = std::move(*rows);
            return out;
        }
        case Predicate::Kind::Not: {
            // None of the rows is the negation of an or, or of a lone comparison. A negated and
            // reaches rowOf, which refuses it, because "not all" is no choice of the pop-up.
            const Predicate& inner = predicate.subpredicates().front();
            std::optional<std::vector<HookConditionRow>> rows;
            if (inner.kind() == Predicate::Kind::Or)
                rows = rowsOf(inner.subpredicates());
            else if (std::optional<HookConditionRow> row = rowOf(inner))
                rows = std::vector<HookConditionRow>{*row};
            if (!rows || rows->empty()) return std::nullopt;
            out.match = Match::none;
            out.rows = std::move(*rows);
            return out;
        }
        default:
            return std::nullopt;
    }
}

Predicate HookConditionRows::toPredicate() const {
    std::vector<Predicate> list;
    for (const HookConditionRow& r : rows)
        list.push_back(Predicate::comparison(r.keyPath, r.op, Value(r.value),
                                             r.caseInsensitive ? unsigned(PredicateCaseInsensitive) : 0u));
    switch (match) {
        case Match::all:
            return Predicate::andPredicate(std::move(list));
        case Match::none:
            return Predicate::notPredicate(Predicate::orPredicate(std::move(list)));
        case Match::any:
            // Leaves the switch for the return below, which makes the or group.
            break;
    }
    return Predicate::orPredicate(std::move(list));
}

}  // namespace pelorin
