/*
 * Assembles the skill text around the client path and recognises it again. The generated template
 * is cut once into three pieces; text() joins them with a path in the gap, and isInstalledText()
 * checks that the same pieces enclose a one-line path.
 */
#include "agent/tooling/AgentSkillTemplate.h"

#include "AgentSkillTemplateText.h"

namespace pelorin {

namespace {

constexpr std::string_view kPlaceholder = "@PELORIN_CLIENT_PATH@";

// Views into the generated template, which must outlive them; nothing is copied.
struct Pieces {
    std::string_view frontMatter;  // up to and with the empty line after it
    std::string_view firstBody;    // up to the client path
    std::string_view secondBody;   // after the client path
};

const Pieces& pieces() {
    static const Pieces p = [] {
        const std::string_view all = generated::kAgentSkillTemplate;
        // Searching from 3 skips the opening dashes; adding 5 steps past the closing "---" and the
        // empty line.
        const std::size_t bodyStart = all.find("---\n\n", 3) + 5;
        const std::size_t path = all.find(kPlaceholder);
        return Pieces{all.substr(0, bodyStart), all.substr(bodyStart, path - bodyStart),
                      all.substr(path + kPlaceholder.size())};
    }();
    return p;
}

}  // namespace

std::string AgentSkillTemplate::text(bool includingFrontMatter, std::string_view binaryPath) {
    const Pieces& p = pieces();
    std::string out;
    if (includingFrontMatter) out += p.frontMatter;
    out += p.firstBody;
    out += binaryPath;
    out += p.secondBody;
    return out;
}

std::string AgentSkillTemplate::markedBlock(std::string_view binaryPath) {
    return std::string(beginMarker) + "\n" + text(false, binaryPath) + endMarker + "\n";
}

bool AgentSkillTemplate::isInstalledText(std::string_view text) {
    const Pieces& p = pieces();
    const std::size_t head = p.frontMatter.size() + p.firstBody.size();
    // Keeps head and tail from overlapping, and the unsigned length of the path below from
    // wrapping around.
    if (text.size() < head + p.secondBody.size()) return false;
    if (text.substr(0, p.frontMatter.size()) != p.frontMatter) return false;
    if (text.substr(p.frontMatter.size(), p.firstBody.size()) != p.firstBody) return false;
    if (text.substr(text.size() - p.secondBody.size()) != p.secondBody) return false;
    const std::string_view path = text.substr(head, text.size() - head - p.secondBody.size());
    return !path.empty() && path.find('\n') == std::string_view::npos;
}

}  // namespace pelorin
