#pragma once
// pelorin-ui-harness: runs the real application core with its window in a
// private home (temporary HOME and XDG folders it makes and removes), adds a
// fixture folder's projects through the agent's operations, runs a JSON
// script of steps against the window (see HACKING.md, "The window's test
// harness"), and writes what the window shows (tree.json), PNG grabs, the
// alerts asked (alerts.json) and the desktop calls made (desktop-calls.json)
// into an output folder.
//
// Exit codes: 0 the script ran; 1 a step failed (a control not found, a
// wait that never ended); 2 a bad command line or script, or an answer that
// names no button of its alert; 3 an alert with no scripted answer (its
// texts on standard error).
#include <memory>

namespace pelorin {

class UiHarness {
public:
    static constexpr int stepFailed = 1;
    static constexpr int badScript = 2;
    static constexpr int unansweredAlert = 3;

    // The program: `pelorin-ui-harness [--fixture FOLDER] SCRIPT OUTPUT`,
    // or `pelorin-ui-harness --gallery OUTPUT.png [--sections GROUPS]`,
    // which draws the control gallery (GalleryRenderer.h) without a core.
    // An exception out of a run ends it as a failed step, its message on
    // standard error.
    static int main(int argc, char** argv) noexcept;

private:
    static int run(int argc, char** argv);
};

}  // namespace pelorin
