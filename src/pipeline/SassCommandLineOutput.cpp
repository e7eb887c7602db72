/*
 * Translates between the Sass command line and a compile request, in both directions. Arguments
 * are first read into a request and an output path; once CSS and a map exist, they are shaped into
 * the text of the files the command line would write. Both directions give nothing as soon as they
 * meet a form they do not know, so a caller has to be ready for an empty result.
 */
#include "pipeline/SassCommandLineOutput.h"

#include <filesystem>

#include "platform/PercentEncoding.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// These are the characters a URL path segment may hold unencoded. A slash, a percent sign, a space
// and the bytes of non-ASCII characters are not among them.
bool keptInSegment(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two digits must follow the percent sign: in "a%4" the index is 1 and 1 + 2 reaches the
        // size 3, so the text is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A. The index then skips both digits, and the
        // loop steps past the last one.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// A source URL of the compiler's map as the command line writes it: file
// URLs relative to the output's folder, anything else as it is.
std::optional<std::string> relativeSource(const std::string& url, const fs::path& outputFolder) {
    if (!url.starts_with("file://")) return url;
    const std::optional<std::string> path = percentDecoded(std::string_view(url).substr(7));
    if (!path || !path->starts_with("/")) return std::nullopt;
    // Works on the text of the paths alone, without resolving links: /p/scss/a.scss seen from
    // /p/css is ../scss/a.scss. The result is empty when no relative path exists, for example when
    // the output folder is not absolute.
    const fs::path relative = fs::path(*path).lexically_normal().lexically_relative(outputFolder);
    if (relative.empty()) return std::nullopt;
    std::string out;
    for (const fs::path& segment : relative) {
        if (!out.empty()) out += '/';
        // Each segment is encoded on its own so that the slashes between them stay.
        out += SassCommandLineOutput::encodeSegment(segment.string());
    }
    // A first segment with a colon would read as a scheme.
    const std::size_t slash = out.find('/');
    // Encoding keeps colons, so they have to be looked for here. Without a slash the position is
    // npos and the whole text is tested.
    if (out.substr(0, slash).find(':') != std::string::npos) return std::nullopt;
    return out;
}

}  // namespace

std::string SassCommandLineOutput::encodeSegment(std::string_view segment) {
    return percentEncoded(segment, keptInSegment);
}

std::optional<SassCommandLineOutput::Invocation> SassCommandLineOutput::invocationFor(
    const std::vector<std::string>& arguments, const std::string& snapshotPath) {
    // The least that can work is the snapshot path, the input and the output.
    if (arguments.size() < 3 || arguments.front() != snapshotPath) return std::nullopt;
    Invocation invocation;
    SassEmbeddedWire::CompileRequest& request = invocation.request;
    bool noErrorCss = false, noColor = false, mapChosen = false;
    int mapCompanions = 0;
    // Options lie between the snapshot path and the last two arguments: of five arguments, 1 and 2
    // are options, 3 is the input and 4 the output. A later option overrides an earlier one of its
    // pair.
    for (std::size_t i = 1; i + 2 < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.starts_with("--load-path=")) {
            request.loadPaths.push_back(a.substr(12));
        } else if (a == "--style=expanded" || a == "--style=compressed") {
            request.compressed = a == "--style=compressed";
        } else if (a == "--charset" || a == "--no-charset") {
            request.charset = a == "--charset";
        } else if (a == "--source-map" || a == "--no-source-map") {
            request.sourceMap = a == "--source-map";
            mapChosen = true;
        } else if (a == "--source-map-urls=relative" || a == "--no-embed-sources" || a == "--no-embed-source-map") {
            ++mapCompanions;
        } else if (a == "--quiet-deps") {
            request.quietDeps = true;
        } else if (a == "--quiet") {
            request.silent = true;
        } else if (a == "--no-error-css") {
            noErrorCss = true;
        } else if (a == "--no-color") {
            noColor = true;
        } else if (a != "--no-trace") {
            // One unknown option refuses the whole command line, since dropping it could change
            // the result. --no-trace is accepted without any effect on the request.
            return std::nullopt;
        }
    }
    request.path = arguments[arguments.size() - 2];
    invocation.outputPath = arguments.back();
    // The switches for error CSS and colour are not carried in the request, so their absence must
    // be refused here. The source map choice must be explicit, and a map also needs its three
    // companion options. Both paths must be absolute.
    if (!noErrorCss || !noColor || !mapChosen || (request.sourceMap && mapCompanions != 3) ||
        !request.path.starts_with("/") || !invocation.outputPath.starts_with("/"))
        return std::nullopt;
    return invocation;
}

std::optional<SassCommandLineOutput::Files> SassCommandLineOutput::filesFor(const std::string& css,
                                                                           const std::string& sourceMap,
                                                                           const std::string& outputPath,
                                                                           bool compressed) {
    Files files;
    files.css = css;
    if (!sourceMap.empty()) {
        // {"version":3,"sourceRoot":"","sources":[...],"names":[],"mappings":"..."}
        static constexpr std::string_view sourcesKey = ",\"sources\":[";
        const std::size_t open = sourceMap.find(sourcesKey);
        // The quotes in this key cannot occur unescaped inside a JSON string, so the match cannot
        // lie within a source URL. If the opening key was not found, this search starts at npos
        // and finds nothing either.
        const std::size_t close = sourceMap.find("],\"names\":", open);
        // Only the exact layout above is edited as text. A map that already names its file would
        // otherwise get that key twice.
        if (!sourceMap.starts_with("{\"version\":3,") || !sourceMap.ends_with("\"}") || open == std::string::npos ||
            close == std::string::npos || sourceMap.find("\"file\":") != std::string::npos ||
            sourceMap.find("\"sourcesContent\":") != std::string::npos)
            return std::nullopt;
        const fs::path output = fs::path(outputPath).lexically_normal();
        const fs::path folder = output.parent_path();
        std::string sources;
        const std::string_view list =
            std::string_view(sourceMap).substr(open + sourcesKey.size(), close - open - sourcesKey.size());
        for (std::size_t at = 0; at < list.size();) {
            if (list[at] != '"') return std::nullopt;
            const std::size_t end = list.find('"', at + 1);
            if (end == std::string_view::npos) return std::nullopt;
            const std::string url(list.substr(at + 1, end - at - 1));
            // Escapes are not decoded, so a URL with a backslash is refused; this also covers an
            // escaped quote that ended the search too early.
            if (url.find('\\') != std::string::npos) return std::nullopt;
            const std::optional<std::string> source = relativeSource(url, folder);
            // The source goes between quotes without escaping, and either character would break
            // the JSON.
            if (!source || source->find_first_of("\"\\") != std::string::npos) return std::nullopt;
            if (!sources.empty()) sources += ',';
            sources += '"' + *source + '"';
            at = end + 1;
            // Steps over the comma as well, so the next round starts at an opening quote.
            if (at < list.size() && list[at++] != ',') return std::nullopt;
        }
        const std::string name = output.filename().string();
        // Keeps the head and tail of the map, swaps the list and drops the final brace to append
        // the file name: "mappings":"AAAA"} becomes "mappings":"AAAA","file":"main.css"}.
        std::string map = sourceMap.substr(0, open + sourcesKey.size()) + sources +
                          sourceMap.substr(close, sourceMap.size() - 1 - close) + ",\"file\":\"" +
                          encodeSegment(name) + "\"}";
        files.sourceMap = std::move(map);
        // Expanded CSS is set apart from the map comment by line breaks; in compressed CSS the
        // comment follows directly.
        files.css += compressed ? "" : "\n\n";
        files.css += "/*# sourceMappingURL=" + encodeSegment(name + ".map") + " */";
    }
    // The closing line break is added with or without a map.
    files.css += '\n';
    return files;
}

}  // namespace pelorin
