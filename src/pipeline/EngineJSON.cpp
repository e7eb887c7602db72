/*
 * Parses a JSON file and writes it out again, indented or minified, with object keys in source
 * order or sorted. makeCompilePlan packs paths and settings into a closure that starts compile,
 * which works in two stages on the worker pool: prepare reads and formats, writeOutput stores the
 * bytes. Between the two, compile calls the replace hook when a regular file already stands at the
 * output path. The new text stays in memory until the second stage, so input that cannot be read
 * or parsed leaves an existing output as it was.
 */
#include "pipeline/EngineJSON.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "model/Entities.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Writes the text as a quoted JSON string. Slashes are escaped as well, so a/b becomes a\/b. Bytes
// from 0x20 up, other than quotes, slashes and backslashes, pass unchanged, which keeps multi-byte
// UTF-8 characters whole.
void appendString(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // The unsigned type matters: where char is signed, the bytes of a UTF-8 character would be
    // negative, pass the test for control characters below and index the digit table out of range.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Integers go straight to dump. A float with a whole value below 1e15 in size is written as an
// integer, so 1.0 gives 1, 2e3 gives 2000 and -0.0 gives 0, while 1.5 and 1e15 are left to dump.
// The bound also keeps the conversion to long long in range.
void appendNumber(std::string& out, const Json& value) {
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Whole numbers are written without a fraction.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
            out += std::to_string(static_cast<long long>(d));
            return;
        }
    }
    out += value.dump();
}

// Walks the value tree recursively and appends to one string. The depth is the nesting level of
// the value being written and affects only the indentation.
struct Writer {
    bool pretty;
    bool sortKeys;
    std::string out;

    void newline(int depth) {
        // Two spaces a level, so a member at depth 2 starts after four.
        out += '\n';
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void write(const Json& value, int depth) {
        if (value.is_object()) {
            // Handled first, since the general path would put a line break between the braces in
            // the pretty form.
            if (value.empty()) {
                out += "{}";
                return;
            }
            std::vector<const std::string*> keys;
            keys.reserve(value.size());
            // The ordered JSON type iterates in insertion order, so without sorting the keys keep
            // the order of the source. The pointers stay valid because the value is not changed
            // while it is written.
            for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
            // Compares the texts behind the pointers, byte by byte, so "Z" comes before "a".
            if (sortKeys) std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
            out += '{';
            bool first = true;
            for (const std::string* key : keys) {
                if (!first) out += ',';
                first = false;
                if (pretty) newline(depth + 1);
                appendString(out, *key);
                // The pretty form has a space on both sides of the colon.
                out += pretty ? " : " : ":";
                write(value.at(*key), depth + 1);
            }
            // The closing brace goes back to the object's own level, one less than its members.
            if (pretty) newline(depth);
            out += '}';
        } else if (value.is_array()) {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const Json& element : value) {
                if (!first) out += ',';
                first = false;
                if (pretty) newline(depth + 1);
                write(element, depth + 1);
            }
            if (pretty) newline(depth);
            out += ']';
        } else if (value.is_string()) {
            appendString(out, value.get_ref<const std::string&>());
        } else if (value.is_number()) {
            appendNumber(out, value);
        } else {
            out += value.dump();  // true, false, null
        }
    }
};

// What the work off the main thread leaves for the write.
struct Prepared {
    // When this is set, compile returns it and looks at neither of the other fields.
    std::optional<EngineOutcome> failure;
    std::string bytes;
    bool replacesFile = false;
};

EngineOutcome fail(std::string message) { return EngineOutcome::failure(std::move(message)); }

// The first stage on the worker pool; the first problem ends it. The folder is made before the
// input is read, so a run that fails on its input can still leave a new folder behind.
Prepared prepare(const std::string& inputPath, const std::string& outputPath, std::int64_t style,
                 bool order) {
    Prepared p;
    // The output's folder, never a folder at the output path itself (an
    // output without an extension is a file all the same).
    const fs::path folder = fs::path(outputPath).parent_path();
    std::error_code ec;
    // The folder of a bare file name is empty, and then there is nothing to create.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        ec.clear();
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            p.failure = fail("Compiling failed because Pelorin could not create this output folder: " +
                             folder.string() + " Check permissions and try again.");
            return p;
        }
    }
    RegularFileError readError;
    std::optional<std::string> bytes = RegularFile::read(inputPath, EngineJSON::maxInputSize, &readError);
    if (!bytes) {
        p.failure = fail(
            "Compiling failed because Pelorin could not read the input file; it may be damaged or corrupt. "
            "Details: " +
            readError.description());
        return p;
    }
    // Gives an empty file its own message instead of a parser error.
    if (bytes->empty()) {
        p.failure = fail("Compiling failed because this file contains no data.");
        return p;
    }
    std::string error;
    // Only the minified style is compact; any other number gives the indented form.
    std::optional<std::string> text =
        EngineJSON::reformat(*bytes, style == EngineJSON::minifiedStyle, order, &error);
    if (!text) {
        p.failure = fail("Compiling failed because the file contains invalid JSON. Details: " + error);
        return p;
    }
    p.bytes = std::move(*text);
    // The link itself is examined, not its target, so a symbolic link at the output path does not
    // count as a file to replace and the hook stays silent.
    p.replacesFile = fs::is_regular_file(fs::symlink_status(outputPath, ec));
    return p;
}

EngineOutcome writeOutput(const std::string& outputPath, const std::string& bytes) {
    std::error_code ec;
    std::string error;
    // A folder at the output path gets its own wording before any write is tried.
    if (fs::is_directory(fs::symlink_status(outputPath, ec))) {
        error = "A folder is in the way of the output file.";
    } else if (AtomicFile::write(outputPath, bytes, &error)) {
        return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
    }
    return fail(
        "Compiling failed because Pelorin could not write to the output path. Verify that you have write "
        "permission "
        "for that folder. Error details: " +
        error);
}

}  // namespace

// Returns nothing when the text does not parse and then fills in the error, if the caller passed a
// place for it.
std::optional<std::string> EngineJSON::reformat(const std::string& json, bool minified, bool sortKeys,
                                                std::string* error) {
    Json value;
    try {
        value = Json::parse(json);
    } catch (const std::exception& e) {
        if (error) {
            // The parser's own words, without its "[json.exception...] " tag.
            std::string text = e.what();
            if (text.starts_with("[json.exception.")) {
                std::size_t end = text.find("] ");
                if (end != std::string::npos) text.erase(0, end + 2);
            }
            *error = text;
        }
        return std::nullopt;
    }
    Writer writer{!minified, sortKeys, {}};
    // The input's size is only a first estimate; indented output can grow past it.
    writer.out.reserve(json.size());
    writer.write(value, 0);
    // Returning a member would copy it without the explicit move.
    return std::move(writer.out);
}

EngineStepPlan EngineJSON::makeCompilePlan(const LPFileJSON& file,
                                           const std::optional<std::string>& inputPath,
                                           const std::optional<std::string>& outputPath,
                                           WillReplaceFile willReplaceFile) {
    if (!inputPath || !outputPath)
        return EngineStepPlan::failure(
            "Compiling failed because this file's input path or output path was missing.");
    // Settings that are absent mean style 0 and keys in source order.
    const std::int64_t style = file.outputStyle().value_or(0);
    const bool order = file.orderOutput().value_or(false);
    // The closure holds its own copies and no reference to the file, so it can run later without
    // the model object.
    return EngineStepPlan::runInProcess(
        [input = *inputPath, output = *outputPath, style, order, hook = std::move(willReplaceFile)] {
            return compile(input, output, style, order, hook);
        });
}

Task<EngineOutcome> EngineJSON::compile(std::string inputPath, std::string outputPath,
                                        std::int64_t outputStyle, bool shouldOrderOutput,
                                        WillReplaceFile willReplaceFile) {
    auto preparing = runOn(WorkerPool::shared(), [inputPath, outputPath, outputStyle, shouldOrderOutput] {
        return prepare(inputPath, outputPath, outputStyle, shouldOrderOutput);
    });
    Prepared prepared = co_await preparing;
    if (prepared.failure) co_return *prepared.failure;
    // Called after the new bytes are ready and before the old file is touched, so a failed parse
    // never triggers it.
    if (prepared.replacesFile && willReplaceFile) willReplaceFile(outputPath);
    auto writing = runOn(WorkerPool::shared(), [outputPath, bytes = std::move(prepared.bytes)] {
        return writeOutput(outputPath, bytes);
    });
    EngineOutcome outcome = co_await writing;
    co_return outcome;
}

}  // namespace pelorin
