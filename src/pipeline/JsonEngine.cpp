/*
 * Reformats JSON by parsing it into a flat list of values and writing that list out again with an
 * explicit stack. The parser's events fill the list, in which containers refer to their members by
 * index, and the first value is the root. Around this, a job prepares the text on a worker,
 * returns to the caller's thread to announce a replacement, and writes on a worker again. Any
 * failure in preparation ends the job before the announcement, so the existing output is not
 * touched.
 */
#include "pipeline/JsonEngine.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "model/Entities.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/StepContext.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void appendString(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // Read as unsigned, since a signed char would make UTF-8 bytes negative and send them into the
    // control character branch below.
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

// A parsed document as a flat list of values, each container holding the
// indexes of its members: neither building nor writing it recurses, so no
// depth of nesting can exhaust a thread's stack. Numbers keep the text they
// were written with, so no digit is lost to a machine type.
struct Document {
    enum class Kind { object, array, string, number, literal };
    struct Value {
        Kind kind;
        std::string text;                 // a string's contents, a number's or literal's text
        std::vector<std::string> keys;    // an object's keys, in the order of the source
        std::vector<std::size_t> members; // the values of an object's keys or of an array
    };
    // The root is at index 0. Members are indexes and not pointers because the vector moves its
    // values as it grows.
    std::vector<Value> values;
};

// Builds a Document from the parser's events. A key met twice keeps its
// first place and takes the later value.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
  public:
    explicit DocumentBuilder(Document& document) : document_(document) {}

    bool null() override { return add(Document::Kind::literal, "null"); }
    bool boolean(bool value) override { return add(Document::Kind::literal, value ? "true" : "false"); }
    // Receives integers that fit the parser's 64-bit types. Longer ones arrive at number_float,
    // whose source text is stored in place of the rounded value.
    bool number_integer(number_integer_t value) override {
        return add(Document::Kind::number, std::to_string(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return add(Document::Kind::number, std::to_string(value));
    }
    bool number_float(number_float_t, const string_t& text) override { return add(Document::Kind::number, text); }
    bool string(string_t& value) override { return add(Document::Kind::string, std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // The container is placed in its parent before it becomes the open one; the other way
        // round it would be hung inside itself.
        open_.push_back(place(Document::Kind::object, {}));
        return true;
    }
    // Picks the slot that the next value will fill. For {"a":1,"b":2,"a":3} the third key finds
    // slot 0 again, so the keys stay a, b and the first member is redirected to the value 3. The
    // value 1 remains in the list, but nothing refers to it.
    bool key(string_t& key) override {
        Document::Value& object = document_.values[open_.back()];
        pendingSlot_ = object.keys.size();
        for (std::size_t i = 0; i < object.keys.size(); ++i)
            if (object.keys[i] == key) pendingSlot_ = i;
        if (pendingSlot_ == object.keys.size()) {
            object.keys.push_back(std::move(key));
            // A placeholder that keeps keys and members the same length; place overwrites it when
            // the value arrives.
            object.members.push_back(0);
        }
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        open_.push_back(place(Document::Kind::array, {}));
        return true;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        error_ = error.what();
        // Stops the parse, so sax_parse returns false and the message is kept for reformat.
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    // Adds a value and hangs it in the open container, if any.
    std::size_t place(Document::Kind kind, std::string text) {
        const std::size_t index = document_.values.size();
        document_.values.push_back({kind, std::move(text), {}, {}});
        if (!open_.empty()) {
            // Looked up after the push_back above, which may move all values and would leave an
            // earlier reference dangling.
            Document::Value& container = document_.values[open_.back()];
            if (container.kind == Document::Kind::object) container.members[pendingSlot_] = index;
            else container.members.push_back(index);
        }
        return index;
    }
    bool add(Document::Kind kind, std::string text) {
        place(kind, std::move(text));
        return true;
    }

    Document& document_;
    // Indexes of the containers not yet closed, innermost last; empty at the top level.
    std::vector<std::size_t> open_;
    // One slot is enough for any depth, because a key is followed directly by its value, and that
    // value uses the slot before a nested key can change it.
    std::size_t pendingSlot_ = 0;
    std::string error_;
};

// Writes the document from its first value, with an explicit stack.
std::string written(const Document& document, bool pretty, bool sortKeys, std::size_t sizeHint) {
    std::string out;
    out.reserve(sizeHint);
    auto newline = [&](std::size_t depth) {
        out += '\n';
        out.append(depth * 2, ' ');
    };
    struct Frame {
        std::size_t value;
        std::vector<std::size_t> order;  // member positions in the order written
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    // Writes a scalar or opens a container; true when a frame was pushed.
    auto begin = [&](std::size_t index) {
        const Document::Value& value = document.values[index];
        switch (value.kind) {
            case Document::Kind::string:
                appendString(out, value.text);
                return;
            case Document::Kind::number:
            case Document::Kind::literal:
                out += value.text;
                return;
            case Document::Kind::object:
            case Document::Kind::array:
                break;
        }
        const bool object = value.kind == Document::Kind::object;
        // Empty containers are written whole and get no frame, so they stay on one line in pretty
        // output too.
        if (value.members.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        out += object ? '{' : '[';
        Frame frame{index, {}, 0};
        frame.order.resize(value.members.size());
        for (std::size_t i = 0; i < frame.order.size(); ++i) frame.order[i] = i;
        // Sorts positions and leaves the document as it is. Keys compare byte by byte, so "B"
        // comes before "a", and they are unique by now, so an unstable sort still gives one fixed
        // order. Arrays keep their order.
        if (object && sortKeys)
            std::sort(frame.order.begin(), frame.order.end(),
                      [&](std::size_t a, std::size_t b) { return value.keys[a] < value.keys[b]; });
        frames.push_back(std::move(frame));
    };
    if (document.values.empty()) return out;
    begin(0);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const Document::Value& container = document.values[frame.value];
        const bool object = container.kind == Document::Kind::object;
        // Counts the container itself, so members of the root are indented one level and its
        // closing bracket, at depth - 1, not at all.
        const std::size_t depth = frames.size();
        if (frame.next == frame.order.size()) {
            if (pretty) newline(depth - 1);
            out += object ? '}' : ']';
            frames.pop_back();
            continue;
        }
        const std::size_t slot = frame.order[frame.next];
        // The comma goes before each member but the first, which avoids one after the last. The
        // position advances here, before begin can push a frame and move this one.
        if (frame.next++ > 0) out += ',';
        if (pretty) newline(depth);
        if (object) {
            appendString(out, container.keys[slot]);
            out += pretty ? " : " : ":";
        }
        begin(container.members[slot]);  // may push: `frame` is not used after this
    }
    return out;
}

// What the work off the main thread leaves for the write.
struct Prepared {
    // When set, the job ends with this outcome and the other two fields are not used.
    std::optional<EngineOutcome> failure;
    std::string bytes;
    bool replacesFile = false;
};

EngineOutcome fail(std::string message) { return EngineOutcome::failure(std::move(message)); }

// Does all the work that can fail before the output is touched. The folder is made first, so it
// may exist afterwards even when the input turns out to be unreadable or invalid.
Prepared prepare(const std::string& inputPath, const std::string& outputPath, JSONOutputStyle style,
                 bool order) {
    Prepared p;
    // The output's folder, never a folder at the output path itself (an
    // output without an extension is a file all the same).
    const fs::path folder = fs::path(outputPath).parent_path();
    std::error_code ec;
    // An output path with no folder part gives an empty parent, and there is then nothing to
    // create.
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
    std::optional<std::string> bytes = RegularFile::read(inputPath, JsonEngine::maxInputSize, &readError);
    if (!bytes) {
        p.failure = fail(
            "Compiling failed because Pelorin could not read the input file; it may be damaged or corrupt. "
            "Details: " +
            readError.description());
        return p;
    }
    // Gives an empty file its own message, where the parser would report a syntax error.
    if (bytes->empty()) {
        p.failure = fail("Compiling failed because this file contains no data.");
        return p;
    }
    std::string error;
    std::optional<std::string> text =
        JsonEngine::reformat(*bytes, style == JSONOutputStyle::minified, order, &error);
    if (!text) {
        p.failure = fail("Compiling failed because the file contains invalid JSON. Details: " + error);
        return p;
    }
    p.bytes = std::move(*text);
    // Looks at the path itself without following a link, so only a regular file counts as
    // replaced; a symbolic link or a missing file leaves this false.
    p.replacesFile = fs::is_regular_file(fs::symlink_status(outputPath, ec));
    return p;
}

EngineOutcome writeOutput(const std::string& outputPath, const std::string& bytes) {
    std::error_code ec;
    std::string error;
    // Tested first so that a folder at the output path gets a plain message. A link to a folder is
    // not caught here, as links are not followed.
    if (fs::is_directory(fs::symlink_status(outputPath, ec))) {
        error = "A folder is in the way of the output file.";
    } else if (OutputPlacement::write(outputPath, bytes, false, &error)) {
        return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
    }
    return fail(
        "Compiling failed because Pelorin could not write to the output path. Verify that you have write "
        "permission "
        "for that folder. Error details: " +
        error);
}

}  // namespace

// The document is written only after the whole text has parsed; a partly filled one is dropped.
std::optional<std::string> JsonEngine::reformat(const std::string& json, bool minified, bool sortKeys,
                                                std::string* error) {
    Document document;
    DocumentBuilder builder(document);
    if (!Json::sax_parse(json, &builder)) {
        if (error) {
            // The parser's own words, without its "[json.exception...] " tag.
            std::string text = builder.error();
            // For example, "[json.exception.parse_error.101] parse error at ..." becomes "parse
            // error at ...". A message without the closing "] " is kept whole.
            if (text.starts_with("[json.exception.")) {
                std::size_t end = text.find("] ");
                if (end != std::string::npos) text.erase(0, end + 2);
            }
            *error = text;
        }
        return std::nullopt;
    }
    // The input length is only a first reservation; escaped slashes and indentation can make the
    // result longer.
    return written(document, !minified, sortKeys, json.size());
}

EngineStepPlan JsonEngine::makePlan(const LPFileJSON& file, const std::optional<std::string>& inputPath,
                                    const std::optional<std::string>& outputPath,
                                    WillReplaceFile willReplaceFile) {
    if (!inputPath || !outputPath)
        return EngineStepPlan::failure(
            "Compiling failed because this file's input path or output path was missing.");
    // The settings are read when the plan is made, so later edits to the file do not affect a job
    // already planned. Without settings the output is pretty and in source order.
    const JSONOutputStyle style = file.outputStyleOr(JSONOutputStyle::pretty);
    const bool order = file.orderOutput().value_or(false);
    return EngineStepPlan::runInProcess(
        [input = *inputPath, output = *outputPath, style, order, hook = std::move(willReplaceFile)] {
            return compile(input, output, style, order, hook);
        });
}

Task<EngineOutcome> JsonEngine::compile(std::string inputPath, std::string outputPath,
                                        JSONOutputStyle outputStyle, bool shouldOrderOutput,
                                        WillReplaceFile willReplaceFile) {
    // The paths are copied into the job because the coroutine needs them again for the hook and
    // the write.
    auto preparing = runOn(WorkerPool::shared(), [inputPath, outputPath, outputStyle, shouldOrderOutput] {
        return prepare(inputPath, outputPath, outputStyle, shouldOrderOutput);
    });
    Prepared prepared = co_await preparing;
    if (prepared.failure) co_return *prepared.failure;
    // Called between the two worker jobs, after the new text is ready and before the write begins.
    // A first build, with no file to replace, skips it.
    if (prepared.replacesFile && willReplaceFile) willReplaceFile(outputPath);
    auto writing = runOn(WorkerPool::shared(), [outputPath, bytes = std::move(prepared.bytes)] {
        return writeOutput(outputPath, bytes);
    });
    EngineOutcome outcome = co_await writing;
    co_return outcome;
}

EngineStepPlan JsonEngine::makePlan(const StepContext& context) {
    // Copied out of the context so that the plan can outlive it. The wrapper below is always
    // callable, so an unset service is tested there.
    std::function<void(const std::string&)> skip = context.services.skipNextChange;
    return makePlan(context.fileAs<LPFileJSON>(), context.step.inputPath, context.step.outputPath,
                    [skip](const std::string& path) {
                        if (skip) skip(path);
                    });
}

}  // namespace pelorin
