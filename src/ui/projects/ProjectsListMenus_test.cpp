/*
 * Tests the projects list's menus against a real controller, tree and pane, without popping a menu
 * up. A test adds its projects, calls makeList, then records a clicked row, updates a menu and
 * reads or triggers its items. Where a command starts a program, small shell scripts stand in for
 * the terminal, the login shell and the agent; each logs its arguments and working folder, and the
 * test runs the event loop until the log appears. The scripts and environment changes are locals
 * of a test, while the menus last until TearDown.
 */
#include "ui/projects/ProjectsListMenus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/tooling/AgentToolingInstaller.h"
#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsPane.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Command = ProjectsPaneCommand;

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // Keeps `name` as a pointer, so the string must outlive the object; the tests pass literals.
    // The old value is copied before setenv, which may invalidate what getenv returned.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // old_ tells an unset variable (nullopt) from one set to an empty string, so an unset one
        // is removed again rather than left empty.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Programs that write down how they were started (their arguments and
// working folder) into <records>/<name>.log, then, when asked to, go on
// running what they were given.
class RecordingPrograms {
public:
    // What a script does after writing its log. The two run values exec one of the script's own
    // arguments, which carries a chain of launches on to the next program.
    enum class Then { stop, runLastArgument, runFourthArgument };

    // An ofstream makes no folders, so both must exist before the first add() and the first log.
    RecordingPrograms() { fs::create_directories(bin()); fs::create_directories(records()); }

    fs::path bin() const { return folder_ / "bin"; }
    fs::path records() const { return folder_ / "records"; }

    fs::path add(const std::string& name, Then then = Then::stop) {
        fs::path program = bin() / name;
        std::ofstream out(program);
        // The log is written under a .part name and renamed when complete, so ran() cannot see
        // half a record. Started with the one argument -l, a script logs two lines, cwd=... and
        // arg=-l. mv is looked up on PATH, so a test that replaces PATH must keep the system
        // folders on it.
        out << "#!/bin/sh\n"
            << "log='" << (records() / name).string() << ".log'\n"
            << "{ printf 'cwd=%s\\n' \"$(pwd)\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } > \"$log.part\"\n"
            << "mv \"$log.part\" \"$log\"\n";
        // The empty loop leaves `last` at the final argument, however many there are. exec
        // replaces the script, so the next program inherits its working folder.
        if (then == Then::runLastArgument) out << "for last in \"$@\"; do :; done\nexec \"$last\"\n";
        if (then == Then::runFourthArgument) out << "exec \"$4\"\n";
        // Writes out the buffered text and lets go of the file: Linux refuses to execute a file
        // still open for writing.
        out.close();
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // The lines a program wrote, once it has run.
    std::vector<std::string> record(const std::string& name) const {
        // Without a log the stream fails to open and the result is empty, so callers wait for
        // ran() first.
        std::vector<std::string> lines;
        std::ifstream in(records() / (name + ".log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool ran(const std::string& name) const { return fs::exists(records() / (name + ".log")); }

private:
    testing::TempFolder folder_{"pelorin-programs"};
};

// Matches files and folders alike, by their exact name. With the error_code overloads a failure
// ends the walk instead of throwing.
bool anyFileNamed(const fs::path& root, const std::string& name) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == name) return true;
    return false;
}

class ProjectsListMenusTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        ASSERT_NE(controller_->contexts().mainContext(), nullptr);
        AgentMenu::emptyCaches();
    }
    // Takes things down in the reverse order of makeList: the menus hold plain pointers to the
    // tree and the item model, and the tree was built on the controller of the base class.
    void TearDown() override {
        menus_.reset();
        pane_.reset();
        tree_.reset();
        ControllerTest::TearDown();
    }
    LPProject* addProjectOnDisk(const std::string& name) {
        LPProject* p = addProject(name);
        p->rootFolder()->setValid(true);
        main().processPendingChanges();
        return p;
    }
    // The sidebar with its menus; `agents` and `terminals` say what the
    // agent submenu finds.
    void makeList(std::function<std::vector<AgentToolingTarget>()> agents = [] {
        // The default hook finds no agents, so results don't depend on the machine's home folder.
        // `terminals` defaults to an empty hook, which stands for the menus' own lookup.
        return std::vector<AgentToolingTarget>{};
    }, std::function<std::vector<InstalledTerminal>()> terminals = {}) {
        tree_ = std::make_unique<ProjectsTreeController>(*controller_, defaults_);
        pane_ = std::make_unique<ProjectsPane>(*tree_);
        // launchAgent stays empty, so choosing an agent goes through the default launcher and
        // really starts programs.
        ProjectsListEnvironment env;
        env.modelController = controller_.get();
        env.tree = tree_.get();
        env.detectedAgents = std::move(agents);
        env.installedTerminals = std::move(terminals);
        env.presentError = [this](const std::string& message) { errors_.push_back(message); };
        menus_ = std::make_unique<ProjectsListMenus>(env, ProjectsPaneMenuOwner::sidebar, nullptr);
        menus_->attachTo(pane_->outlineView(), pane_->itemModel());
        pane_->resize(280, 500);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    // Looked up afresh at each call, since a QModelIndex must not be kept across changes to the
    // model.
    QModelIndex rowOf(LPProject* project) { return pane_->itemModel()->indexOfProject(project->objectID()); }
    QModelIndex groupRow(int n) { return pane_->itemModel()->index(n, 0); }
    // The row menu as a right click on `row` opens it (invalid: the empty
    // space).
    QMenu& rowMenu(const QModelIndex& row) {
        // The row must be recorded before the update, which enables and titles the items for it.
        menus_->setClickedRow(row);
        menus_->updateMenu(menus_->contextualMenu());
        return *menus_->contextualMenu();
    }
    QMenu& actionMenu() {
        menus_->updateMenu(menus_->staticMenu());
        return *menus_->staticMenu();
    }
    QAction* item(QMenu& menu, Command command) { return ProjectsListMenus::action(&menu, command); }
    // Goes on after a match so that a second item, left over from an earlier opening, fails the
    // test. Null when there is none.
    QAction* agentItem(QMenu& menu) {
        QAction* found = nullptr;
        for (QAction* a : menu.actions())
            if (a->objectName() == AgentMenu::itemIdentifier) {
                EXPECT_EQ(found, nullptr) << "one agent item";
                found = a;
            }
        return found;
    }
    // The submenu is rebuilt at each update, so fetch the item again after reopening the menu.
    QAction* terminalItem(QMenu& menu) {
        return menu.findChild<QAction*>(ProjectsListMenus::openWithItemName)->menu()->findChild<QAction*>(
            "openWithTerminalMenuAction");
    }

    UserDefaults defaults_;
    std::unique_ptr<ProjectsTreeController> tree_;
    std::unique_ptr<ProjectsPane> pane_;
    std::unique_ptr<ProjectsListMenus> menus_;
    std::vector<std::string> errors_;
};

TEST_F(ProjectsListMenusTest, TheRowMenuActsOnTheClickedRowOrOnEmptySpaceOnTheCurrentProject) {
    LPProject* alpha = addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    makeList();
    tree_->selectProjectOrFramework(alpha);

    struct Case {
        const char* what;
        // A function, not a menu, because the cases share the menus and the clicked row: each must
        // be opened just before its checks.
        std::function<QMenu&()> open;
        LPProject* target;
        std::string refreshTitle;
        bool canOpen;
    };
    const std::vector<Case> cases{
        {"a right click on another project", [&]() -> QMenu& { return rowMenu(rowOf(beta)); }, beta,
         "Refresh \"beta\"", true},
        {"a right click below the rows", [&]() -> QMenu& { return rowMenu({}); }, alpha, "Refresh \"alpha\"", false},
        {"the action menu after a right click on another project",
         [&]() -> QMenu& {
             // Leaves beta as the clicked row, to show that the action menu still picks alpha.
             rowMenu(rowOf(beta));
             return actionMenu();
         },
         alpha, "Refresh \"alpha\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMenu& menu = c.open();
        EXPECT_EQ(menus_->targetProject(&menu), c.target);
        EXPECT_EQ(item(menu, Command::refreshProject)->text().toStdString(), c.refreshTitle);
        EXPECT_TRUE(item(menu, Command::refreshProject)->isEnabled());
        EXPECT_EQ(item(menu, Command::showInFinder)->isEnabled(), c.canOpen);
    }

    // A built-in group cannot be renamed; a new one can, from its own row.
    QMenu& onGroup = rowMenu(groupRow(0));
    // Row 0 is the built-in "Projects" group. A group row has no project, hence the disabled
    // refresh.
    EXPECT_FALSE(item(onGroup, Command::renameGroup)->isEnabled());
    EXPECT_EQ(item(onGroup, Command::deleteGroup)->text(), "Delete \"Projects\"");
    EXPECT_FALSE(item(onGroup, Command::refreshProject)->isEnabled());
    menus_->perform(Command::newGroup, &onGroup);
    ASSERT_EQ(groupRow(1).data().toString(), "New Group");
    QMenu& onNewGroup = rowMenu(groupRow(1));
    EXPECT_TRUE(item(onNewGroup, Command::renameGroup)->isEnabled());
    menus_->perform(Command::deleteGroup, &onNewGroup);
    // With the new group gone, "Frameworks" moves back up from row 2 to row 1. The tree is
    // rearranged at each try until that shows.
    EXPECT_TRUE(testing::runLoopUntil([&] {
        tree_->rearrangeObjects();
        return groupRow(1).data().toString() == "Frameworks";
    }));

    // While the model is busy only the open commands are left.
    controller_->queue().setBusy(true);
    // Opened after setBusy, because items are enabled only when a menu is updated.
    QMenu& busy = rowMenu(rowOf(beta));
    std::vector<Command> enabled;
    for (Command c : {Command::showInFinder, Command::openWithEditor, Command::refreshProject, Command::buildProject,
                      Command::renameProject, Command::removeProject, Command::refreshAll,
                      Command::orderAlphabetically, Command::newGroup, Command::renameGroup, Command::deleteGroup})
        if (QAction* a = item(busy, c); a && a->isEnabled()) enabled.push_back(c);
    // Read while the model is still busy; the queue is freed before the checks.
    const bool terminalEnabled = terminalItem(busy)->isEnabled();
    controller_->queue().setBusy(false);
    EXPECT_EQ(enabled, (std::vector<Command>{Command::showInFinder, Command::openWithEditor}));
    EXPECT_TRUE(terminalEnabled);
}

// Compared by character, "site 10" would come before "site 2", as '1' sorts before '2'; by value 2
// precedes 10. "a kit" would lead the list by name but is a framework, so it gets index 3.
TEST_F(ProjectsListMenusTest, OrderingAlphabeticallyComparesNumbersByValueAndPutsFrameworksAfterProjects) {
    LPProject* ten = addProjectOnDisk("site 10");
    LPProject* two = addProjectOnDisk("site 2");
    LPProject* kit = addProject("a kit", true);
    LPProject* apple = addProjectOnDisk("Apple");
    makeList();
    menus_->perform(Command::orderAlphabetically, menus_->staticMenu());
    EXPECT_EQ(apple->sortIndex(), 0);
    EXPECT_EQ(two->sortIndex(), 1);
    EXPECT_EQ(ten->sortIndex(), 2);
    EXPECT_EQ(kit->sortIndex(), 3);
}

// A folder whose name a shell would act on: a terminal opened there gets
// the folder as its working folder and no command text.
TEST_F(ProjectsListMenusTest, ATerminalOpensInTheFolderWithoutAnyShellText) {
    RecordingPrograms programs;
    programs.add("x-terminal-emulator");
    // The scripts' folder comes first, so this x-terminal-emulator wins over an installed one.
    ScopedEnvironment path("PATH", programs.bin().string() + ":/usr/bin:/bin");
    // The quote would break out of single quotes, and a shell that evaluated the rest would create
    // a file named X.
    LPProject* risky = addProjectOnDisk("it's $(touch X)");
    const std::string folder = (root_ / "it's $(touch X)").string();
    makeList();

    QMenu& menu = rowMenu(rowOf(risky));
    QAction* terminal = terminalItem(menu);
    ASSERT_NE(terminal, nullptr);
    // Triggering a disabled action does nothing, and the wait below would then run its full 30
    // seconds.
    ASSERT_TRUE(terminal->isEnabled());
    terminal->trigger();
    ASSERT_TRUE(testing::runLoopUntil([&] { return programs.ran("x-terminal-emulator"); }, 30s));
    // Comparing the whole record also proves that no argument was passed.
    EXPECT_EQ(programs.record("x-terminal-emulator"), std::vector<std::string>{"cwd=" + folder});
    // A stray X would land in the working folder of whichever process ran the text, so both the
    // projects' root and the test's own folder are searched.
    EXPECT_FALSE(anyFileNamed(root_, "X"));
    EXPECT_FALSE(anyFileNamed(fs::current_path(), "X"));
}

TEST_F(ProjectsListMenusTest, TheAgentSubmenuListsWhatIsFoundAndStartsTheAgentInTheFolder) {
    RecordingPrograms programs;
    // The chain is kitty, its last argument, the login shell, then claude. This script has to run
    // that last argument or the chain stops here.
    programs.add("kitty", RecordingPrograms::Then::runLastArgument);
    programs.add("x-terminal-emulator");
    // The session runs the agent through the user's shell.
    const fs::path shell = programs.add("login-shell", RecordingPrograms::Then::runFourthArgument);
    programs.add("claude");
    ScopedEnvironment path("PATH", programs.bin().string() + ":/usr/bin:/bin");
    ScopedEnvironment userShell("SHELL", shell.string());
    testing::TempFolder home{"pelorin-home"};
    const AgentToolingInstaller installer(home.path(), std::nullopt, false);

    LPProject* risky = addProjectOnDisk("it's $(touch X)");
    const std::string folder = (root_ / "it's $(touch X)").string();
    // The hooks refer to locals of this test, so no menu may be updated after its body ends.
    // Terminals are sought in the scripts' folder alone, which keeps installed ones out of the
    // titles.
    makeList([&] { return installer.detectedAgents(); },
             [&] { return TerminalApp::installed(programs.bin().string()); });

    // No agent in the home folder: no submenu.
    EXPECT_EQ(agentItem(rowMenu(rowOf(risky))), nullptr);

    // The installer is asked again at each opening, so folders made now show up in the next menu.
    fs::create_directories(home.path() / ".claude");
    fs::create_directories(home.path() / ".codex");
    rowMenu(rowOf(risky));
    QMenu& menu = rowMenu(rowOf(risky));  // opened twice: one item
    QAction* agents = agentItem(menu);
    ASSERT_NE(agents, nullptr);
    EXPECT_EQ(agents->text(), "Open with Agent");
    EXPECT_TRUE(agents->isEnabled());
    const QList<QAction*> top = menu.actions();
    EXPECT_EQ(top.indexOf(agents), top.indexOf(menu.findChild<QAction*>(ProjectsListMenus::openWithItemName)) + 1);
    std::vector<std::string> titles;
    for (QAction* a : agents->menu()->actions()) titles.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    // Two agents times two terminals, with one separator between the agents, gives five entries.
    EXPECT_EQ(titles, (std::vector<std::string>{"Claude Code in kitty", "Claude Code in Terminal", "-",
                                                "Codex in kitty", "Codex in Terminal"}));
    // Not offered from empty space.
    EXPECT_FALSE(agentItem(rowMenu({}))->isEnabled());

    // Reopened because the empty-space opening left the agent item disabled. The first entry is
    // "Claude Code in kitty".
    QMenu& again = rowMenu(rowOf(risky));
    agentItem(again)->menu()->actions().front()->trigger();
    // claude is last in the chain and each script logs before its exec, so the other logs are
    // complete by now.
    ASSERT_TRUE(testing::runLoopUntil([&] { return programs.ran("claude"); }, 30s));
    EXPECT_TRUE(errors_.empty());
    const std::vector<std::string> kitty = programs.record("kitty");
    // Working folder, --directory, the folder, and the program kitty is to run. The count guards
    // the indexing below.
    ASSERT_EQ(kitty.size(), 4u);
    EXPECT_EQ(kitty[0], "cwd=" + folder);
    EXPECT_EQ(kitty[1], "arg=--directory");
    EXPECT_EQ(kitty[2], "arg=" + folder);
    // The fourth argument, claude, is the one this script execs.
    EXPECT_EQ(programs.record("login-shell"),
              (std::vector<std::string>{"cwd=" + folder, "arg=-l", "arg=-i", "arg=-c", "arg=claude"}));
    EXPECT_EQ(programs.record("claude"), std::vector<std::string>{"cwd=" + folder});
    EXPECT_FALSE(anyFileNamed(root_, "X"));
    EXPECT_FALSE(anyFileNamed(fs::current_path(), "X"));
}

}  // namespace
}  // namespace pelorin
