#include "ui/settings/hooks/HookConditionEditor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "platform/PredicateFormat.h"

namespace pelorin {
namespace {

Predicate parsed(const char* text) { return *parsePredicateFormat(text).predicate; }

// Rows are added below the one whose "+" was pressed and removed down to
// the last one; every edit reports the whole condition.
TEST(HookConditionEditorTest, RowsAreAddedAndRemovedButTheLastOneStays) {
    HookConditionEditor editor;
    std::vector<std::string> reported;
    editor.setChangeHandler([&](const Predicate& p) { reported.push_back(predicateFormat(p)); });
    editor.setCondition(parsed("inputFilename ENDSWITH \".scss\""));
    editor.addRow(0);
    ASSERT_EQ(editor.rows()->rows.size(), 2u);
    EXPECT_EQ(reported.back(), "inputFilename ENDSWITH \".scss\" OR inputFullPath CONTAINS[c] \"\"");
    editor.setMatch(HookConditionRows::Match::all);
    EXPECT_EQ(reported.back(), "inputFilename ENDSWITH \".scss\" AND inputFullPath CONTAINS[c] \"\"");
    editor.removeRow(0);
    editor.removeRow(0);  // the last row stays
    ASSERT_EQ(editor.rows()->rows.size(), 1u);
    EXPECT_EQ(editor.rows()->rows[0].keyPath, "inputFullPath");
    EXPECT_EQ(reported.size(), 3u);

    // Typing in a row's text field edits that row.
    auto* field = editor.findChild<QLineEdit*>("valueField");
    ASSERT_NE(field, nullptr);
    field->setText("assets");
    emit field->textEdited("assets");
    EXPECT_EQ(reported.back(), "inputFullPath CONTAINS[c] \"assets\"");
}

// A condition that has no rows is kept unchanged until the user replaces it.
TEST(HookConditionEditorTest, AConditionOfAnotherShapeIsKeptUntilReplaced) {
    HookConditionEditor editor;
    int reports = 0;
    editor.setChangeHandler([&](const Predicate&) { ++reports; });
    const Predicate nested =
        parsed("(inputFilename CONTAINS \"a\") OR ((fileType == 3) AND (inputFilename CONTAINS \"c\"))");
    editor.setCondition(nested);
    EXPECT_FALSE(editor.rows().has_value());
    EXPECT_EQ(editor.condition(), nested);
    editor.addRow(0);
    editor.setMatch(HookConditionRows::Match::all);
    EXPECT_EQ(reports, 0);
    auto* text = editor.findChild<QLineEdit*>("conditionText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->text().toStdString(), predicateFormat(nested));

    editor.findChild<QAbstractButton*>("replaceConditionButton")->click();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(editor.condition(), HookConditionRows::defaultCondition());
}

}  // namespace
}  // namespace pelorin
