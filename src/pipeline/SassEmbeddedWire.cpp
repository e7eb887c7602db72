#include "pipeline/SassEmbeddedWire.h"

namespace pelorin {

namespace {

constexpr int kVarint = 0;
constexpr int kFixed64 = 1;
constexpr int kLengthDelimited = 2;
constexpr int kFixed32 = 5;

void appendTag(std::string& out, int field, int wireType) {
    // The low three bits hold the wire type: field 6 with type 2 gives 6 * 8 + 2 = 50, one byte;
    // from field 16 on a tag takes two.
    SassEmbeddedWire::appendVarint(out, static_cast<std::uint64_t>(field) << 3 | static_cast<std::uint64_t>(wireType));
}

void appendBytes(std::string& out, int field, std::string_view bytes) {
    appendTag(out, field, kLengthDelimited);
    SassEmbeddedWire::appendVarint(out, bytes.size());
    out.append(bytes);
}

void appendTrue(std::string& out, int field) {
    appendTag(out, field, kVarint);
    out.push_back(1);
}

// Reads protobuf fields off a message.
class FieldReader {
  public:
    explicit FieldReader(std::string_view data) : data_(data) {}

    bool atEnd() const { return at_ >= data_.size(); }
    bool ok() const { return ok_; }

    // Gathers seven bits per byte, lowest group first, up to a byte without the high bit. Ten
    // bytes (shifts 0 to 63) are the limit: running out of data, or a tenth byte that still
    // continues, fails.
    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= data_.size()) return fail();
            const auto byte = static_cast<unsigned char>(data_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
        return fail();
    }

    // The next field's number and wire type.
    bool next(int& field, int& wireType) {
        const auto tag = varint();
        // Protobuf field numbers run from 1 to 2^29 - 1; the upper bound also keeps the cast to
        // int below from overflowing.
        if (!tag || *tag >> 3 == 0 || *tag >> 3 > 0x1fffffff) return fail(), false;
        field = static_cast<int>(*tag >> 3);
        wireType = static_cast<int>(*tag & 7);
        return true;
    }

    std::optional<std::string_view> bytes() {
        const auto length = varint();
        // Compared with what remains, since at_ + *length could wrap round for a huge length; at_
        // does not pass size(), so the subtraction cannot.
        if (!length || *length > data_.size() - at_) return fail();
        const std::string_view value = data_.substr(at_, *length);
        at_ += *length;
        return value;
    }

    bool skip(int wireType) {
        switch (wireType) {
            case kVarint:
                return varint().has_value();
            case kLengthDelimited:
                return bytes().has_value();
            case kFixed64:
                return advance(8);
            case kFixed32:
                return advance(4);
            default:
                return fail(), false;
        }
    }

  private:
    bool advance(std::size_t count) {
        if (count > data_.size() - at_) return fail(), false;
        at_ += count;
        return true;
    }
    // Moves to the end as well as clearing ok_, so loops on atEnd() stop and later reads fail too;
    // ok() then tells this from a normal end.
    std::nullopt_t fail() {
        ok_ = false;
        at_ = data_.size();
        return std::nullopt;
    }

    std::string_view data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Calls `onField(field, wireType, reader)` for each field; the callback reads
// the value or returns false to have it skipped. False when malformed.
template <class OnField>
bool readFields(std::string_view message, OnField onField) {
    FieldReader reader(message);
    while (!reader.atEnd()) {
        int field = 0, wireType = 0;
        if (!reader.next(field, wireType)) return false;
        // A callback that returns false must not have consumed the value, or skip() would start in
        // the wrong place.
        if (!onField(field, wireType, reader) && !reader.skip(wireType)) return false;
        // Callbacks return true even when their read failed, so the failure is picked up here.
        if (!reader.ok()) return false;
    }
    return reader.ok();
}

// Returns false on another wire type so that readFields skips the value. When a field comes twice,
// the later text replaces the earlier.
bool readString(int wireType, FieldReader& reader, std::string& into) {
    if (wireType != kLengthDelimited) return false;
    if (const auto value = reader.bytes()) into.assign(*value);
    return true;
}

bool decodeSuccess(std::string_view message, SassEmbeddedWire::Outbound& out) {
    return readFields(message, [&](int field, int wireType, FieldReader& reader) {
        if (field == 1) return readString(wireType, reader, out.css);
        if (field == 2) return readString(wireType, reader, out.sourceMap);
        return false;
    });
}

bool decodeFailure(std::string_view message, SassEmbeddedWire::Outbound& out) {
    const bool read = readFields(message, [&](int field, int wireType, FieldReader& reader) {
        if (field == 2 && wireType == kLengthDelimited) out.failureHasSpan = true;
        if (field == 4) return readString(wireType, reader, out.formatted);
        return false;
    });
    // A file that cannot be opened fails with a span that only names it and
    // no text to print: it has no place in a file either.
    if (out.formatted.empty()) out.failureHasSpan = false;
    return read;
}

bool decodeResponse(std::string_view message, SassEmbeddedWire::Outbound& out) {
    // Ends up true only when a success or failure body was found and decoded: a response with
    // neither counts as malformed.
    bool answered = false;
    const bool read = readFields(message, [&](int field, int wireType, FieldReader& reader) {
        if ((field != 2 && field != 3) || wireType != kLengthDelimited) return false;
        const auto body = reader.bytes();
        if (!body) return true;
        answered = true;
        out.succeeded = field == 2;
        if (!(field == 2 ? decodeSuccess(*body, out) : decodeFailure(*body, out))) answered = false;
        return true;
    });
    return read && answered;
}

bool decodeLogEvent(std::string_view message, SassEmbeddedWire::Outbound& out) {
    return readFields(message, [&](int field, int wireType, FieldReader& reader) {
        if (field == 2 && wireType == kVarint) {
            if (const auto type = reader.varint()) out.logType = static_cast<int>(*type);
            return true;
        }
        if (field == 6) return readString(wireType, reader, out.formatted);
        return false;
    });
}

bool decodeProtocolError(std::string_view message, SassEmbeddedWire::Outbound& out) {
    return readFields(message, [&](int field, int wireType, FieldReader& reader) {
        if (field == 3) return readString(wireType, reader, out.formatted);
        return false;
    });
}

}  // namespace

void SassEmbeddedWire::appendVarint(std::string& out, std::uint64_t value) {
    // 300 becomes 0xAC 0x02: its low seven bits (44) with the continuation bit, then 300 >> 7 = 2.
    // Zero still takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::string SassEmbeddedWire::encodeCompileRequest(std::uint32_t compilationId, const CompileRequest& request) {
    std::string compile;
    appendBytes(compile, 3, request.path);
    if (request.compressed) {
        appendTag(compile, 4, kVarint);
        compile.push_back(1);
    }
    if (request.sourceMap) appendTrue(compile, 5);
    // Load paths go out as one importer message apiece, in the order given, which is the order
    // Dart Sass searches them.
    for (const std::string& loadPath : request.loadPaths) {
        std::string importer;
        appendBytes(importer, 1, loadPath);
        appendBytes(compile, 6, importer);
    }
    // alert_color and alert_ascii (8, 9) stay false: plain text with the
    // Unicode frames, as the command line prints without colour.
    if (request.quietDeps) appendTrue(compile, 11);
    if (request.charset) appendTrue(compile, 13);
    if (request.silent) appendTrue(compile, 14);

    std::string body;
    appendVarint(body, compilationId);
    appendBytes(body, 2, compile);
    std::string framed;
    // The length counts the id too: a one-byte id, a tag, a length byte and 20 bytes of compile
    // give 23.
    appendVarint(framed, body.size());
    framed += body;
    return framed;
}

std::optional<SassEmbeddedWire::Outbound> SassEmbeddedWire::decodeOutbound(std::string_view message) {
    Outbound out;
    bool understood = true;
    const bool read = readFields(message, [&](int field, int wireType, FieldReader& reader) {
        if (wireType != kLengthDelimited || field < 1 || field > 3) return false;
        const auto body = reader.bytes();
        if (!body) return true;
        switch (field) {
            case 1:
                out.kind = Outbound::Kind::protocolError;
                understood = decodeProtocolError(*body, out);
                break;
            case 2:
                out.kind = Outbound::Kind::compileResponse;
                understood = decodeResponse(*body, out);
                break;
            default:
                out.kind = Outbound::Kind::logEvent;
                understood = decodeLogEvent(*body, out);
                break;
        }
        return true;
    });
    if (!read || !understood) return std::nullopt;
    return out;
}

std::optional<SassEmbeddedWire::Outbound> SassEmbeddedWire::takeMessage(std::string& buffer, bool& malformed) {
    malformed = false;
    FieldReader header(buffer);
    const auto length = header.varint();
    if (!length) {
        // Only an unfinished varint is worth waiting for.
        malformed = buffer.size() >= 10;
        return std::nullopt;
    }
    // Counts the length's own bytes again; the loop ends because varint() has already found a byte
    // without the high bit.
    const std::size_t headerSize = [&] {
        std::size_t size = 1;
        while (static_cast<unsigned char>(buffer[size - 1]) & 0x80) ++size;
        return size;
    }();
    // Checked before waiting for the body, so that a corrupt length does not keep the caller
    // collecting bytes for it.
    if (*length > (std::uint64_t{1} << 31)) {
        malformed = true;
        return std::nullopt;
    }
    if (buffer.size() - headerSize < *length) return std::nullopt;
    const std::string_view message = std::string_view(buffer).substr(headerSize, *length);
    FieldReader idReader(message);
    const auto id = idReader.varint();
    std::optional<Outbound> out;
    if (id && *id <= 0xffffffffu) {
        std::size_t idSize = 1;
        while (static_cast<unsigned char>(message[idSize - 1]) & 0x80) ++idSize;
        out = decodeOutbound(message.substr(idSize));
        if (out) out->compilationId = static_cast<std::uint32_t>(*id);
    }
    // Erased last because message is a view into buffer, while the strings in out are copies. The
    // frame goes even when it could not be decoded.
    buffer.erase(0, headerSize + *length);
    if (!out) malformed = true;
    return out;
}

}  // namespace pelorin
