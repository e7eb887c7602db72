/*
 * Runs the installer on real files and links below a test folder and checks both the report and
 * what is on disk afterwards. The fixture gives a test an empty home and an executable client
 * outside it, so a snapshot of the home shows the installer's work and not the client. Installers
 * are built anew for the calls, which works because what they know comes from the constructor and
 * the disk. The settings edits, the search for the client and the marked block are also tested
 * directly through their static functions.
 */
#include "agent/tooling/AgentToolingInstaller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>

#include "agent/tooling/AgentSkillTemplate.h"
#include "agent/tooling/ToolingTestFolder.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace pelorin {
namespace {

// Given explicitly so that the standard socket path, which could differ between machines, does not
// enter the results. Nothing opens it; it is only written and compared as text.
constexpr const char* kSocket = "/run/user/1000/pelorin/agent.sock";

// Every file and link below a folder: content (or link target), and the
// inode, so that a rewrite shows even with the same content.
struct Entry {
    std::string content;
    ino_t inode = 0;
    bool operator==(const Entry&) const = default;
};
// Folders get no entry, so an empty folder left behind does not show in a comparison and has to be
// checked by itself.
std::map<std::string, Entry> snapshot(const fs::path& root) {
    std::map<std::string, Entry> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // lstat gives the inode of a link itself, so a link that was made anew can be told from
        // one that was kept.
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        const std::string relative = fs::relative(it->path(), root).string();
        // Has to come before the test for a regular file, which follows links and would take a
        // link to the client for a file.
        if (it->is_symlink())
            out[relative] = {"-> " + fs::read_symlink(it->path()).string(), st.st_ino};
        else if (it->is_regular_file())
            out[relative] = {ToolingTestFolder::read(it->path()), st.st_ino};
    }
    return out;
}

// Provides the home, the client and short names for the paths that the tests look at. The client
// lies outside the home, as an installed program would.
class AgentToolingInstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = folder_.root() / "home";
        fs::create_directories(home_);
        client_ = (folder_.root() / "prefix/bin/pelorin").string();
        // The mode matters: the search for the client passes over a file that is not executable,
        // and one test looks for this very file.
        ToolingTestFolder::write(client_, "#!/bin/sh\n", 0755);
    }

    // Uses the known targets and the fixed socket. `links` false stands for a user who did not ask
    // for the link.
    AgentToolingInstaller installer(bool links = true) const {
        return AgentToolingInstaller(home_, client_, links, AgentToolingInstaller::knownTargets(), kSocket);
    }
    // The marker folder alone makes an agent count as present; it may be empty.
    void detect(const char* marker) const { fs::create_directories(home_ / marker); }
    fs::path settings() const { return home_ / ".claude/settings.json"; }
    fs::path link() const { return home_ / ".local/bin/pelorin"; }

    ToolingTestFolder folder_;
    fs::path home_;
    std::string client_;
};

TEST_F(AgentToolingInstallerTest, InstallWritesTheSkillFilesAndTheLinkToTheClient) {
    detect(".claude");
    detect(".codex");
    AgentToolingReport report = installer().install(false);

    // Two files for three targets, because Codex reads the shared one. The shared destination
    // comes first, as install puts it at the front.
    EXPECT_THAT(report.writtenFiles,
                ElementsAre(".agents/skills/pelorin/SKILL.md", ".claude/skills/pelorin/SKILL.md"));
    EXPECT_THAT(report.agentsFound, ElementsAre("Claude Code", "Codex"));
    EXPECT_EQ(report.linkedPath, link().string());
    EXPECT_EQ(report.linkFailure, std::nullopt);
    EXPECT_EQ(report.sandboxSettingsPath, std::nullopt);
    // Although Claude Code is present, its settings must not appear unless the sandbox entry was
    // asked for.
    EXPECT_FALSE(fs::exists(settings()));

    EXPECT_EQ(fs::read_symlink(link()).string(), client_);
    // With a known client the skill names the client itself and not the link.
    const std::string expected = AgentSkillTemplate::text(true, client_);
    EXPECT_EQ(ToolingTestFolder::read(home_ / ".agents/skills/pelorin/SKILL.md"), expected);
    EXPECT_EQ(ToolingTestFolder::read(home_ / ".claude/skills/pelorin/SKILL.md"), expected);
}

TEST_F(AgentToolingInstallerTest, WithoutAnAgentOnlyTheSharedSkillAndTheLinkAreWritten) {
    // A plain file named like an agent's folder does not count as the agent.
    ToolingTestFolder::write(home_ / ".claude", "not a folder");
    // The sandbox entry is asked for here, yet without a detected Claude Code it must have no
    // effect, not even a failure in the report.
    AgentToolingReport report = installer().install(true);
    EXPECT_THAT(report.writtenFiles, ElementsAre(".agents/skills/pelorin/SKILL.md"));
    EXPECT_TRUE(report.agentsFound.empty());
    EXPECT_EQ(report.linkedPath, link().string());
    EXPECT_EQ(report.sandboxSettingsPath, std::nullopt);
    EXPECT_EQ(ToolingTestFolder::read(home_ / ".claude"), "not a folder");
}

TEST_F(AgentToolingInstallerTest, ASecondInstallChangesNothing) {
    detect(".claude");
    const AgentToolingReport first = installer().install(true);
    // Taken after the first install. As the entries hold inodes, equality below shows that no file
    // or link was replaced, not even by one with the same content.
    const auto before = snapshot(home_);
    const AgentToolingReport second = installer().install(true);
    // The reports match because a file, link or socket entry found in place is reported like one
    // just made.
    EXPECT_EQ(second, first);
    EXPECT_EQ(snapshot(home_), before);
}

TEST_F(AgentToolingInstallerTest, UninstallRemovesExactlyWhatInstallPutThere) {
    detect(".claude");
    detect(".codex");
    // The user's own things beside ours.
    ToolingTestFolder::write(home_ / ".agents/skills/other/SKILL.md", "someone else's skill\n");
    ToolingTestFolder::write(home_ / ".local/bin/other-tool", "#!/bin/sh\n", 0755);
    // The "enabled" member keeps "sandbox" from becoming empty. Install adds "network" beside it,
    // and uninstall has to take away "network" and nothing more.
    ToolingTestFolder::write(settings(), R"({"model": "opus", "sandbox": {"enabled": true}})");
    const auto before = snapshot(home_);

    installer().install(true);
    EXPECT_THAT(json::parse(ToolingTestFolder::read(settings()))["sandbox"]["network"]["allowUnixSockets"],
                ElementsAre(kSocket));

    AgentToolingReport report = installer().uninstall();
    EXPECT_THAT(report.writtenFiles,
                ElementsAre(".agents/skills/pelorin/SKILL.md", ".claude/skills/pelorin/SKILL.md"));
    EXPECT_EQ(report.sandboxSettingsPath, ".claude/settings.json");
    EXPECT_EQ(report.unlinkedPath, link().string());
    EXPECT_TRUE(report.leftAlone.empty());
    EXPECT_EQ(report.sandboxFailure, std::nullopt);

    auto after = snapshot(home_);
    // The settings file is rewritten in its own layout, with the same members.
    EXPECT_EQ(json::parse(after.at(".claude/settings.json").content),
              json::parse(before.at(".claude/settings.json").content));
    // Taken out of both maps because the rewrite changes its inode and its spacing. What remains
    // has to match down to the inode, so the user's other files may not even be rewritten.
    after.erase(".claude/settings.json");
    auto expected = before;
    expected.erase(".claude/settings.json");
    EXPECT_EQ(after, expected);
    // Checked separately because snapshot does not list folders. The parent folder stays, since
    // the other skill is in it.
    EXPECT_FALSE(fs::exists(home_ / ".agents/skills/pelorin"));

    // The second run finds no skill files, no "network" member in the settings and no link, so its
    // report has to be empty.
    EXPECT_FALSE(installer().uninstall().didAnything()) << "nothing is left to remove";
}

TEST_F(AgentToolingInstallerTest, UninstallLeavesAChangedSkillFileAndAForeignLinkAlone) {
    detect(".claude");
    installer().install(false);
    const fs::path claudeSkill = home_ / ".claude/skills/pelorin/SKILL.md";
    // One added line is enough for the file to differ from what install wrote, and the whole file
    // then has to stay.
    const std::string changed = ToolingTestFolder::read(claudeSkill) + "Always build with --clean.\n";
    ToolingTestFolder::write(claudeSkill, changed);
    // create_symlink fails on a name that is taken, so the installed link has to go first.
    fs::remove(link());
    fs::create_symlink("/usr/bin/true", link());

    AgentToolingReport report = installer().uninstall();
    EXPECT_THAT(report.writtenFiles, ElementsAre(".agents/skills/pelorin/SKILL.md"));
    EXPECT_EQ(report.unlinkedPath, std::nullopt);
    // Stops the test when the size is wrong, as the next lines index the list. Skill files are
    // handled before the link, which fixes the order of the two messages.
    ASSERT_EQ(report.leftAlone.size(), 2u);
    EXPECT_THAT(report.leftAlone[0], HasSubstr(".claude/skills/pelorin/SKILL.md was changed"));
    EXPECT_THAT(report.leftAlone[1], HasSubstr("points at /usr/bin/true"));
    EXPECT_EQ(ToolingTestFolder::read(claudeSkill), changed);
    EXPECT_EQ(fs::read_symlink(link()), "/usr/bin/true");
}

TEST_F(AgentToolingInstallerTest, ASettingsFileOfAnotherShapeIsLeftAsItIsWithAMessage) {
    detect(".claude");
    struct Case {
        const char* content;
        bool messageOnUninstall;  // whether the file could hold our socket at all
    } cases[] = {
        {"[1, 2]", true},
        {"{\"sandbox\": ", true},
        {R"({"sandbox": {"network": {"allowUnixSockets": 5}}})", true},
        {R"({"sandbox": {"network": {"allowUnixSockets": ["/a", 7]}}})", true},
        {R"({"sandbox": true})", false},
        {R"({"sandbox": {"network": "none"}})", false},
    };
    // The first two contents fail while being read, the next two because 5 is no array and 7 no
    // string, and these throw in both directions. In the last two, "sandbox" or "network" is no
    // object: allowSocket refuses them, while revokeSocket sees that no socket can be inside and
    // returns false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        ToolingTestFolder::write(settings(), c.content);
        AgentToolingReport installed = installer().install(true);
        EXPECT_EQ(ToolingTestFolder::read(settings()), c.content);
        EXPECT_EQ(installed.sandboxSettingsPath, std::nullopt);
        ASSERT_TRUE(installed.sandboxFailure);
        // The message has to name the file and the socket, so that the user can make the edit by
        // hand.
        EXPECT_THAT(*installed.sandboxFailure, HasSubstr(settings().string()));
        EXPECT_THAT(*installed.sandboxFailure, HasSubstr(kSocket));
        // The skill files are written before the settings are tried, and a failure there does not
        // undo them.
        EXPECT_THAT(installed.writtenFiles,
                    ElementsAre(".agents/skills/pelorin/SKILL.md", ".claude/skills/pelorin/SKILL.md"));

        // Also clears the skill files and the link away, so the next case starts from the same
        // state.
        AgentToolingReport removed = installer().uninstall();
        EXPECT_EQ(ToolingTestFolder::read(settings()), c.content);
        EXPECT_EQ(removed.sandboxSettingsPath, std::nullopt);
        EXPECT_EQ(removed.sandboxFailure.has_value(), c.messageOnUninstall);
    }
}

TEST_F(AgentToolingInstallerTest, SocketAllowListEdits) {
    // A missing file is created with the one member.
    EXPECT_TRUE(AgentToolingInstaller::allowSocket(kSocket, settings()));
    // No marker folder was made in this test, so this also shows that the write creates .claude
    // itself.
    EXPECT_EQ(
        json::parse(ToolingTestFolder::read(settings())),
        json::parse(
            R"({"sandbox": {"network": {"allowUnixSockets": ["/run/user/1000/pelorin/agent.sock"]}}})"));
    // Already listed: not rewritten.
    const auto before = snapshot(home_);
    // Compared by inode too, so a rewrite with equal content would fail the next check.
    EXPECT_FALSE(AgentToolingInstaller::allowSocket(kSocket, settings()));
    EXPECT_EQ(snapshot(home_), before);
    // Revoking the only entry removes the emptied members.
    EXPECT_TRUE(AgentToolingInstaller::revokeSocket(kSocket, settings()));
    // The file is kept with an empty object in it. The second revoke finds no "sandbox" member
    // there and returns false.
    EXPECT_EQ(json::parse(ToolingTestFolder::read(settings())), json::object());
    EXPECT_FALSE(AgentToolingInstaller::revokeSocket(kSocket, settings()));

    // Other entries and members stay, in their order; "/" is not escaped.
    ToolingTestFolder::write(
        settings(), R"({"a": 1, "sandbox": {"network": {"allowUnixSockets": ["/x", "/y"], "p": 2}}})");
    EXPECT_TRUE(AgentToolingInstaller::allowSocket(kSocket, settings()));
    const std::string written = ToolingTestFolder::read(settings());
    // Searches the raw text, because after parsing an escaped slash could not be told from a plain
    // one.
    EXPECT_NE(written.find("\"/x\""), std::string::npos) << written;
    EXPECT_TRUE(AgentToolingInstaller::revokeSocket(kSocket, settings()));
    // The socket was added as the third entry and only that one goes. "p" keeps "network" from
    // being erased. The comparison ignores the order of members but not the order of the list.
    EXPECT_EQ(json::parse(ToolingTestFolder::read(settings())),
              json::parse(R"({"a": 1, "sandbox": {"network": {"allowUnixSockets": ["/x", "/y"], "p": 2}}})"));

    // An empty file reads as an empty object.
    ToolingTestFolder::write(settings(), "");
    EXPECT_TRUE(AgentToolingInstaller::allowSocket(kSocket, settings()));
}

TEST_F(AgentToolingInstallerTest, LinkCases) {
    // A link to another program is replaced; one to this client is kept.
    fs::create_directories(link().parent_path());
    // Only the text of the target counts; the program behind it is never run.
    fs::create_symlink("/usr/bin/true", link());
    EXPECT_EQ(installer().install(false).linkedPath, link().string());
    EXPECT_EQ(fs::read_symlink(link()).string(), client_);

    // Something that is not a link is never touched.
    fs::remove(link());
    ToolingTestFolder::write(link(), "mine");
    AgentToolingReport report = installer().install(false);
    EXPECT_EQ(report.linkedPath, std::nullopt);
    ASSERT_TRUE(report.linkFailure);
    EXPECT_THAT(*report.linkFailure,
                HasSubstr("Something that is not a symbolic link already exists at " + link().string()));
    EXPECT_EQ(ToolingTestFolder::read(link()), "mine");
    // uninstall removes symbolic links only, so the plain file at the same path has to survive it
    // as well.
    EXPECT_FALSE(installer().uninstall().unlinkedPath);
    EXPECT_EQ(ToolingTestFolder::read(link()), "mine");

    // Without a client there is nothing to link; without linking, no word of it.
    AgentToolingInstaller noClient(home_, std::nullopt, true, AgentToolingInstaller::knownTargets(), kSocket);
    // value_or makes a missing message fail the match instead of reading an empty optional.
    EXPECT_THAT(noClient.install(false).linkFailure.value_or(""),
                HasSubstr("could not find its command-line tool"));
    // Separates "not asked for" from "failed": neither a path nor a failure may be set.
    AgentToolingReport unlinked = installer(false).install(false);
    EXPECT_EQ(unlinked.linkedPath, std::nullopt);
    EXPECT_EQ(unlinked.linkFailure, std::nullopt);
}

TEST_F(AgentToolingInstallerTest, RefreshAtLaunchOnlyFollowsAnExistingLink) {
    // At launch nothing may be created for a user who never had the link.
    EXPECT_FALSE(installer().refreshExistingInstall());
    // Looks at the entry itself, since a plain exists would overlook a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));

    fs::create_directories(link().parent_path());
    // The old client does not exist, so the link dangles, as it would after the application has
    // moved. It must still be recognised as a link and follow.
    fs::create_symlink(folder_.root() / "old-prefix/bin/pelorin", link());
    EXPECT_TRUE(installer().refreshExistingInstall());
    EXPECT_EQ(fs::read_symlink(link()).string(), client_);
    // The second call finds the right target and returns true without making the link again.
    EXPECT_TRUE(installer().refreshExistingInstall());

    fs::remove(link());
    ToolingTestFolder::write(link(), "mine");
    // A plain file is not taken for a link, so it is neither replaced nor counted as one in place.
    EXPECT_FALSE(installer().refreshExistingInstall());
    EXPECT_EQ(ToolingTestFolder::read(link()), "mine");
}

TEST_F(AgentToolingInstallerTest, FindsTheClientBesideTheProgram) {
    const fs::path bin = folder_.root() / "prefix/bin";
    // The client "pelorin" is already in this folder, put there by SetUp.
    ToolingTestFolder::write(bin / "pelorin-app", "", 0755);
    EXPECT_EQ(AgentToolingInstaller::bundledBinaryPath(bin / "pelorin-app"), (bin / "pelorin").string());
    // "pelorin-cli" comes first in the order of names, so without the execute permission test it
    // would win here. Once it gets mode 0755 below, it does.
    ToolingTestFolder::write(bin / "pelorin-cli", "", 0644);
    EXPECT_EQ(AgentToolingInstaller::bundledBinaryPath(bin / "pelorin-app"), (bin / "pelorin").string())
        << "a client that is not executable is passed over";
    ::chmod((bin / "pelorin-cli").c_str(), 0755);
    EXPECT_EQ(AgentToolingInstaller::bundledBinaryPath(bin / "pelorin-app"), (bin / "pelorin-cli").string());
    // The program itself never counts as its client.
    EXPECT_EQ(AgentToolingInstaller::bundledBinaryPath(folder_.root() / "prefix/bin/pelorin"),
              (bin / "pelorin-cli").string());
    // Nothing exists in that folder, so both names fail and no client is reported.
    EXPECT_EQ(AgentToolingInstaller::bundledBinaryPath(folder_.root() / "elsewhere/pelorin-app"),
              std::nullopt);
}

// Two blocks with different client paths are used, so that a replaced block can be told from the
// old one.
TEST(AgentToolingMarkedBlockTest, ReplacesAppendsAndRemovesTheBlock) {
    const std::string b = AgentSkillTemplate::markedBlock("/c");
    const std::string newer = AgentSkillTemplate::markedBlock("/d");
    const std::string begin = AgentSkillTemplate::beginMarker;
    const std::string end = AgentSkillTemplate::endMarker;
    struct Case {
        const char* what;
        std::string text;
        std::string block;
        std::string expected;
    } cases[] = {
        {"empty file", "", b, b},
        {"text with a final line feed", "A\n", b, "A\n\n" + b},
        {"text without one", "A", b, "A\n\n" + b},
        {"block replaced in place", "A\n\n" + b + "\nB", newer, "A\n\n" + newer + "\nB"},
        {"removed between paragraphs", "A\n\n" + b + "\nB", "", "A\n\nB"},
        {"removed at the end", "A\n\n" + b, "", "A\n\n"},
        {"end marker without a begin marker", "A\n" + end + "\n", b, "A\n" + end + "\n\n" + b},
        {"begin marker without an end marker", begin + "\nA\n", b, begin + "\nA\n\n" + b},
        {"nothing to remove", "A\n", "", "A\n"},
    };
    // A lone marker is ordinary text: with only one of the pair present nothing is cut out, and
    // the new block goes to the end after an empty line. `what` names the case when a comparison
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(AgentToolingInstaller::replacingMarkedBlock(c.text, c.block), c.expected) << c.what;
}

}  // namespace
}  // namespace pelorin
