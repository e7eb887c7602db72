#pragma once
// A log pane over a real log model, shown offscreen in a window below a
// strip with the pane's accessory at its right (as the command pane places
// them), with helpers that make the kinds of entries the application logs
// and read back what the outline shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/AppMessageEntry.h"
#include "log/LogModel.h"
#include "log/StandardResult.h"
#include "log/SyntaxCheckReport.h"
#include "log/agentlog/AgentLogRing.h"
#include "platform/UserDefaults.h"
#include "ui/log/LogItemModel.h"
#include "ui/log/LogOutlineView.h"
#include "ui/log/LogPane.h"

namespace pelorin::testing {

using RT = LPCompilerResultType;

class LogPaneFixture : public ::testing::Test {
protected:
    // `sortStyle`: 0 lists the log oldest first, 1 newest first.
    void makePane(std::int64_t sortStyle = 0, QSize size = {720, 560}) {
        window.reset();
        log.reset();
        defaults.set(LogModel::kSortStyleDefaultsKey, Value(sortStyle));
        log = std::make_unique<LogModel>(ring, defaults);
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* strip = new QHBoxLayout();
        strip->setContentsMargins(14, 8, 10, 8);
        strip->addWidget(new QLabel("Log"));
        strip->addStretch(1);
        pane = new LogPane(*log);
        strip->addWidget(pane->accessoryView());
        column->addLayout(strip);
        column->addWidget(pane, 1);
        window->show();
    }
    void SetUp() override { makePane(); }
    void TearDown() override {
        window.reset();
        log.reset();
    }

    // Logs `entry` and returns it.
    template <class Entry>
    std::shared_ptr<Entry> add(std::shared_ptr<Entry> entry) {
        log->addEntry(entry);
        return entry;
    }

    LogOutlineView* outline() const { return pane->logOutlineView(); }
    LogItemModel* rows() const { return pane->itemModel(); }

    static std::shared_ptr<AppMessageEntry> message(std::string title, RT type = RT::none,
                                                    std::string text = "Details", std::string project = "Site") {
        auto entry = AppMessageEntry::resultWithTitle(std::move(title), std::move(text), std::move(project));
        entry->setResultType(type);
        return entry;
    }
    // A file of the project "Site" at /home/ann/Site.
    static std::shared_ptr<StandardResult> fileResult(const std::string& relativePath, RT type,
                                                      const std::vector<std::string>& messages = {},
                                                      std::optional<std::string> output = std::nullopt) {
        auto result = StandardResult::create("/home/ann/Site/" + relativePath, "/home/ann/Site", "Site", 1);
        result->setResultType(type);
        result->addResultMessages(messages);
        result->setFullPathOfOutputFile(std::move(output));
        return result;
    }
    // A checker report over the given files, each with `issues` issues at
    // lines 10, 20, ...
    static SyntaxCheckReport report(const std::vector<std::pair<std::string, int>>& files) {
        SyntaxCheckReport report;
        report.resultType = RT::error;
        for (const auto& [path, issues] : files) {
            SyntaxCheckReport::File file;
            file.path = path;
            for (int i = 1; i <= issues; ++i) {
                SyntaxCheckReport::Issue issue;
                issue.reason = "'value" + std::to_string(i) + "' is assigned a value but never used.";
                issue.evidence = "  const value" + std::to_string(i) + " = compute();";
                issue.adjustedLine = issue.rawLine = std::int64_t{10} * i;
                issue.adjustedColumn = issue.rawColumn = 9;
                issue.ruleName = "no-unused-vars";
                file.issues.push_back(issue);
            }
            report.files.push_back(file);
        }
        return report;
    }

    // The text of every row the outline shows, top to bottom, each indented
    // by two spaces per level.
    std::vector<std::string> visibleRows() const {
        std::vector<std::string> shown;
        for (QModelIndex index = rows()->index(0, 0); index.isValid(); index = outline()->indexBelow(index)) {
            std::size_t depth = 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
            shown.push_back(std::string(2 * depth, ' ') + index.data().toString().toStdString());
        }
        return shown;
    }
    std::vector<std::string> rootTitles() const {
        std::vector<std::string> titles;
        for (int row = 0; row < rows()->rowCount(); ++row) titles.push_back(rows()->index(row, 0).data().toString().toStdString());
        return titles;
    }

    // Waits until the outline shows what the log shows (it catches up on a
    // later turn of the main loop).
    [[nodiscard]] bool caughtUp() const {
        return QTest::qWaitFor([this] { return rows()->roots() == log->shownEntries(); });
    }

    QModelIndex indexOf(const std::shared_ptr<LogNode>& node) const { return rows()->indexOf(node.get()); }
    QPoint middleOf(const QModelIndex& index) const { return outline()->visualRect(index).center(); }
    // Clicks a radio button on its mark (a click beside its title misses it).
    static void choose(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    void click(const QModelIndex& index) { QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, middleOf(index)); }

    AgentLogRing ring{5000};
    UserDefaults defaults;  // volatile
    std::unique_ptr<LogModel> log;
    std::unique_ptr<QWidget> window;
    LogPane* pane = nullptr;
};

}  // namespace pelorin::testing
