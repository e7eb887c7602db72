/*
 * Checks the menu's entries as plain titles, and the terminal cache against a temporary folder
 * that serves as the search path. Small executable scripts named after terminals are enough to be
 * found, so nothing need be installed.
 */
#include "ui/projects/AgentMenu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/tooling/AgentToolingTarget.h"
#include "agent/tooling/ToolingTestFolder.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace pelorin {
namespace {

TEST(AgentMenuTest, OneEntryPerAgentAndTerminal) {
    const AgentToolingTarget claude{"Claude Code", ".claude", "claude", ".claude/skills/pelorin/SKILL.md",
                                    true};
    const AgentToolingTarget codex{"Codex", ".codex", "codex", ".agents/skills/pelorin/SKILL.md", true};
    // Relies on the order of the known terminals: the system terminal last, kitty third. The
    // assertion below confirms the first of these.
    const TerminalApp& system = TerminalApp::known().back();
    const TerminalApp& kitty = TerminalApp::known()[2];
    const InstalledTerminal sys{system, "/usr/bin/x-terminal-emulator"};
    const InstalledTerminal kit{kitty, "/usr/bin/kitty"};
    ASSERT_TRUE(system.isSystemTerminal());

    auto titles = [](const std::vector<AgentMenu::Entry>& entries) {
        std::vector<std::string> out;
        out.reserve(entries.size());
        // A leading "-- " marks a separator, so one list of strings checks titles, order and
        // separators together.
        for (const auto& e : entries) out.push_back((e.separatorBefore ? "-- " : "") + e.title);
        return out;
    };
    EXPECT_THAT(titles(AgentMenu::entries({claude, codex}, {sys})), ElementsAre("Claude Code", "Codex"));
    EXPECT_THAT(titles(AgentMenu::entries({claude, codex}, {kit, sys})),
                ElementsAre("Claude Code in kitty", "Claude Code in Terminal", "-- Codex in kitty",
                            "Codex in Terminal"));
    // A single terminal is still named when it is not the system's; the system terminal alone, as
    // above, leaves just the agent's name.
    EXPECT_THAT(titles(AgentMenu::entries({claude}, {kit})), ElementsAre("Claude Code in kitty"));
    EXPECT_TRUE(AgentMenu::entries({}, {kit}).empty());
    EXPECT_TRUE(AgentMenu::entries({claude}, {}).empty());

    const auto entries = AgentMenu::entries({codex}, {kit});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].request, (AgentSessionRequest{"Codex", "codex", kit}));
}

TEST(AgentMenuTest, TerminalsFoundAreCachedButAnEmptyListIsNot) {
    ToolingTestFolder folder;
    const fs::path bin = folder.root() / "bin";
    fs::create_directories(bin);
    // The cache outlives a test, so it is emptied before this one and again at its end.
    AgentMenu::emptyCaches();
    EXPECT_TRUE(AgentMenu::installedTerminals(bin.string()).empty());
    ToolingTestFolder::write(bin / "xterm", "#!/bin/sh\n", 0755);
    ASSERT_EQ(AgentMenu::installedTerminals(bin.string()).size(), 1u) << "an empty list is asked again";
    // The path is the same and the list is fresh, so the new kitty goes unseen until the cache is
    // emptied.
    ToolingTestFolder::write(bin / "kitty", "#!/bin/sh\n", 0755);
    EXPECT_EQ(AgentMenu::installedTerminals(bin.string()).size(), 1u) << "served from the cache";
    AgentMenu::emptyCaches();
    const auto found = AgentMenu::installedTerminals(bin.string());
    ASSERT_EQ(found.size(), 2u);
    // kitty comes first although xterm was written earlier, so the order does not follow the
    // files' age.
    EXPECT_EQ(found[0].terminal.program, "kitty");
    EXPECT_EQ(found[1].path, (bin / "xterm").string());
    AgentMenu::emptyCaches();
}

}  // namespace
}  // namespace pelorin
