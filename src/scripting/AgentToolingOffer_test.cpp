/*
 * Checks when the offer is made, what the window's question contains and how the two reports read.
 * Agents are simulated by creating their dot folders under a test folder that the installer takes
 * as its root, so each step adds a folder and asks again. The report tests need no installer: they
 * fill an AgentToolingReport by hand and compare the finished text.
 */
#include "scripting/AgentToolingOffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/tooling/AgentToolingInstaller.h"
#include "agent/tooling/ToolingTestFolder.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace pelorin {
namespace {

// Walks one set of defaults through its states in order: no agent, an older version offered, the
// current one offered, then an uninstall. Each step relies on what the one before left in the
// folder and the defaults.
TEST(AgentToolingOfferTest, IsMadeOncePerVersionAndOnlyWhenAnAgentIsThere) {
    ToolingTestFolder folder;
    UserDefaults defaults;
    AgentToolingInstaller installer(folder.root(), "/usr/bin/pelorin", true,
                                    AgentToolingInstaller::knownTargets(), "/run/agent.sock");
    EXPECT_FALSE(AgentToolingOffer::check(installer, defaults));
    EXPECT_FALSE(defaults.hasKey(AgentToolingOffer::offeredVersionKey))
        << "nothing recorded without an agent";

    // This folder alone makes an agent count as present. Without it the check above gave nothing,
    // although no version had been offered yet.
    fs::create_directories(folder.root() / ".codex");
    // An offer recorded for version 2 does not hold back the one for version 3; the check itself
    // must raise the stored number to 3.
    defaults.set(AgentToolingOffer::offeredVersionKey, Value(2));
    std::optional<AgentToolingOffer::Message> offer = AgentToolingOffer::check(installer, defaults);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->title, "Install AI Agent Skills?");
    EXPECT_THAT(offer->text, HasSubstr("InstallAgentTooling false"));
    EXPECT_EQ(defaults.integerForKey(AgentToolingOffer::offeredVersionKey), 3);
    EXPECT_FALSE(AgentToolingOffer::check(installer, defaults)) << "made once";

    // Added before the uninstall so that the next offer differs from the first: with Claude Code
    // present the suggested command ends in true instead of false.
    fs::create_directories(folder.root() / ".claude");
    AgentToolingOffer::uninstall(installer, defaults);
    EXPECT_EQ(defaults.integerForKey(AgentToolingOffer::offeredVersionKey), 0);
    offer = AgentToolingOffer::check(installer, defaults);
    ASSERT_TRUE(offer) << "offered again after an uninstall";
    EXPECT_THAT(offer->text, HasSubstr("InstallAgentTooling true"));
}

// The window's question: "Install", "Skip", "Help", the sandbox check box
// (on) only when Claude Code is there; without a window it is skipped.
TEST(AgentToolingOfferTest, TheQuestionHasTheSandboxCheckBoxOnlyForClaudeCode) {
    ToolingTestFolder folder;
    AgentToolingInstaller installer(folder.root(), "/usr/bin/pelorin", true,
                                    AgentToolingInstaller::knownTargets(), "/run/agent.sock");
    fs::create_directories(folder.root() / ".codex");
    AlertRequest question = AgentToolingOffer::offerAlert(installer);
    EXPECT_EQ(question.messageText, "Install AI Agent Skills?");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Install", "Skip", "Help"}));
    EXPECT_TRUE(question.checkBoxTitle.empty());
    std::string line;
    // The lambda writes into the local line, which is how the test sees what would have been
    // logged.
    question.headlessLog = [&line](const std::string& l) { line = l; };
    // "Skip" stands second in the buttons, so the answer given without a window has to be the
    // second button's code.
    EXPECT_EQ(AlertService::run(question), kAlertSecondButtonReturn);
    EXPECT_THAT(line, HasSubstr("[answered \"Skip\" without a window]"));

    fs::create_directories(folder.root() / ".claude");
    question = AgentToolingOffer::offerAlert(installer);
    EXPECT_EQ(question.checkBoxTitle, "Let Claude Code's sandbox reach Pelorin.");
    EXPECT_TRUE(question.checkBoxInitiallyOn);
}

TEST(AgentToolingOfferTest, ReportTexts) {
    const std::string claude = AgentToolingInstaller::claudeSkillDestination;
    const std::string shared = AgentToolingInstaller::sharedSkillDestination;
    // With no written files the title must say that nothing was installed, even though the report
    // does carry a failure.
    AgentToolingReport onlyLinkFailure;
    onlyLinkFailure.linkFailure = "no link";
    EXPECT_EQ(AgentToolingOffer::installMessage(onlyLinkFailure).title, "Nothing Was Installed");

    AgentToolingReport both;
    both.writtenFiles = {shared, claude};
    both.linkedPath = "/home/me/.local/bin/pelorin";
    // The failure text is expected word for word as a paragraph of its own, between the command's
    // path and the closing advice.
    both.sandboxFailure = "the settings were left alone";
    const AgentToolingOffer::Message installed = AgentToolingOffer::installMessage(both);
    EXPECT_EQ(installed.title, "AI Skills Installed");
    EXPECT_EQ(
        installed.text,
        "Instructions were installed at ~/.agents/skills/pelorin, which most agents read, and in Claude's "
        "skills folder.\n\nThe \"pelorin\" command is available at /home/me/.local/bin/pelorin.\n\nthe "
        "settings "
        "were left alone\n\nExisting agent sessions won't pick up the skill automatically. Start a new "
        "session "
        "or explicitly tell the agent in the existing session to load the Pelorin skill.");

    // An empty report has its own title and text instead of a list with nothing in it.
    EXPECT_EQ(AgentToolingOffer::uninstallMessage({}),
              (AgentToolingOffer::Message{"Removed", "There was nothing of Pelorin's to remove."}));
    AgentToolingReport removed;
    removed.writtenFiles = {shared};
    removed.sandboxSettingsPath = ".claude/settings.json";
    // These lines are complete sentences already and are expected unchanged at the end of the
    // text.
    removed.leftAlone = {
        "~/.claude/skills/pelorin/SKILL.md was changed since Pelorin wrote it, so it was left alone."};
    EXPECT_EQ(
        AgentToolingOffer::uninstallMessage(removed).text,
        "Pelorin's instructions were removed from .agents/skills/pelorin/SKILL.md. Anything else in those "
        "files "
        "was left alone.\n\nPelorin's socket was taken out of the sandbox allow-list in "
        ".claude/settings.json. "
        "Everything else in that file was left alone.\n\n~/.claude/skills/pelorin/SKILL.md was changed since "
        "Pelorin wrote it, so it was left alone.");
}

}  // namespace
}  // namespace pelorin
