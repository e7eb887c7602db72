/*
 * Packs one attribute value into a tagged 64-bit word and reads it back. Assignment picks a form
 * for the value: bits inside the word, a counted block that slots can share, or a separately
 * allocated Value. The low three bits record the form, and the readers switch on them. A block is
 * freed by the slot that drops its last count, while a Value held apart belongs to one slot and is
 * duplicated on copy. Functions that overwrite the word must first release, or save, what it held.
 */
#include "platform/store/AttributeSlot.h"

#include <bit>
#include <cstring>
#include <new>

namespace pelorin {

// holdBytes() copies a byte array over the word and relies on its first byte being the low one,
// where tag() looks.
static_assert(std::endian::native == std::endian::little, "a short string follows the tag in memory");

namespace {
// The tag takes 3 of 64 bits, leaving 61 for a signed integer: -2^60 up to 2^60 - 1.
constexpr std::int64_t kInlineIntegerLimit = std::int64_t{1} << 60;
}  // namespace

// Relaxed order is enough: the caller has a slot that already holds the block, so the count cannot
// reach zero meanwhile.
void AttributeSlot::addHolder(Block* b) { b->holders.fetch_add(1, std::memory_order_relaxed); }

// fetch_sub() returns the count before the drop, so 1 means this was the last holder.
// Acquire-release order makes the other holders' reads finish before the memory is freed.
void AttributeSlot::dropHolder(Block* b) noexcept {
    if (b->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The block was made by placement new in a larger raw allocation, so it is taken down in
        // the same two steps.
        b->~Block();
        ::operator delete(b);
    }
}

// Overwrites the word without releasing the old contents or touching the count; both are the
// caller's job. Offsets up to 65535 fit in the top 16 bits.
bool AttributeSlot::holdBlock(Tag t, Block* b, std::uint32_t offset) {
    if (!fits(b) || offset >= (std::uint32_t{1} << (64 - kOffsetShift))) return false;
    word_ = reinterpret_cast<std::uintptr_t>(b) | t | (static_cast<std::uint64_t>(offset) << kOffsetShift);
    return true;
}

// The copy is made before clear(), so an allocation that throws leaves the slot as it was.
void AttributeSlot::holdApart(const Value& value) {
    auto* v = new Value(value);
    if (!fits(v)) {
        // Not expected on any platform this runs on; a slot that cannot
        // hold the address stays null rather than hold a wrong one.
        delete v;
        clear();
        return;
    }
    clear();
    word_ = reinterpret_cast<std::uintptr_t>(v) | Apart;
}

void AttributeSlot::holdBytes(Tag t, const char* bytes, std::size_t size) {
    // The bytes may be this slot's own: the new ones are made first.
    if (t == Text && size <= kSmallText) {
        // In memory: one byte of tag and size (the word's low byte), then
        // the bytes.
        unsigned char raw[sizeof(std::uint64_t)] = {static_cast<unsigned char>(SmallText | (size << 3))};
        // For "abc" the first byte is 6 | (3 << 3) = 30, and the unused bytes stay zero.
        if (size) std::memcpy(raw + 1, bytes, size);
        std::uint64_t word;
        std::memcpy(&word, raw, sizeof word);
        clear();
        word_ = word;
        return;
    }
    void* memory = ::operator new(sizeof(Block) + size);
    // The count starts at one, for this slot.
    Block* b = new (memory) Block{{1}, static_cast<std::uint32_t>(size)};
    if (size) std::memcpy(b->bytes(), bytes, size);
    clear();
    if (!holdBlock(t, b, 0)) {
        // Read back from the new block, since clear() may have freed the memory `bytes` points to.
        // It must happen before dropHolder() frees that block too.
        const Value v = t == Text ? Value(std::string(b->bytes(), size))
                                  : Value(Bytes(b->bytes(), b->bytes() + size));
        dropHolder(b);
        holdApart(v);
    }
}

// Forms kept inside the word own nothing. Zeroing the word makes it Null, so clearing twice does
// no harm.
void AttributeSlot::clear() noexcept {
    switch (tag()) {
        case Text:
        case Data: dropHolder(block()); break;
        case Apart: delete apart(); break;
        default: break;
    }
    word_ = 0;
}

// Kinds or integers that do not fit the word or a block break out of the switch and are held
// apart.
void AttributeSlot::assign(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: clear(); return;
        case Value::Kind::Bool:
            clear();
            word_ = Bool | (static_cast<std::uint64_t>(*value.boolPtr() ? 1 : 0) << 3);
            return;
        case Value::Kind::Integer: {
            const std::int64_t i = *value.integerPtr();
            // Without this check 2^60 would shift into the sign bit and read back as -2^60.
            if (i < -kInlineIntegerLimit || i >= kInlineIntegerLimit) break;
            clear();
            // -42 is stored as -336 | 1 = -335; the signed shift right by 3 in value() gives -42
            // again.
            word_ = (static_cast<std::uint64_t>(i) << 3) | Integer;
            return;
        }
        case Value::Kind::String: assignText(*value.stringPtr()); return;
        case Value::Kind::Data: {
            const Bytes& b = *value.dataPtr();
            assignData(b.data(), b.size());
            return;
        }
        default: break;
    }
    holdApart(value);
}

void AttributeSlot::assignText(std::string_view text) { holdBytes(Text, text.data(), text.size()); }

void AttributeSlot::assignData(const std::uint8_t* bytes, std::size_t size) {
    holdBytes(Data, reinterpret_cast<const char*>(bytes), size);
}

void AttributeSlot::copyFrom(const AttributeSlot& other) {
    // Otherwise clear() would wipe the word about to be copied.
    if (&other == this) return;
    switch (other.tag()) {
        case Text:
        case Data: {
            Block* b = other.block();
            addHolder(b);
            clear();
            // Copying the whole word carries a view's offset along with the address.
            word_ = other.word_;
            return;
        }
        case Apart: holdApart(*other.apart()); return;
        default:
            clear();
            word_ = other.word_;
            return;
    }
}

std::optional<std::string_view> AttributeSlot::text() const {
    switch (tag()) {
        // This view points into the slot itself, so it ends with the slot even though no block is
        // involved.
        case SmallText:
            // The bytes follow the byte of the tag and size (see holdBytes()).
            return std::string_view(reinterpret_cast<const char*>(&word_) + 1, (word_ & 0xff) >> 3);
        case Text: {
            Block* b = block();
            // A view runs from its offset to the end of the block, which is why only endings can
            // be shared. In a block of 41 bytes, offset 31 gives the last 10.
            return std::string_view(b->bytes() + offset(), b->size - offset());
        }
        case Apart:
            if (const std::string* s = apart()->stringPtr()) return std::string_view(*s);
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<std::string_view> AttributeSlot::dataBytes() const {
    switch (tag()) {
        case Data: {
            Block* b = block();
            return std::string_view(b->bytes(), b->size);
        }
        case Apart:
            if (const Bytes* d = apart()->dataPtr())
                return std::string_view(reinterpret_cast<const char*>(d->data()), d->size());
            return std::nullopt;
        default: return std::nullopt;
    }
}

Value AttributeSlot::value() const {
    switch (tag()) {
        case Null: return Value();
        case Bool: return Value(((word_ >> 3) & 1) != 0);
        case Integer: return Value(static_cast<std::int64_t>(word_) >> 3);
        case SmallText:
        case Text: return Value(*text());
        case Data: {
            const std::string_view d = *dataBytes();
            return Value(Bytes(d.begin(), d.end()));
        }
        case Apart: return *apart();
    }
    return Value();
}

// Compares in place without building a Value. The kind is checked first, so integer 1 does not
// equal true.
bool AttributeSlot::equals(const Value& v) const {
    switch (tag()) {
        case Null: return v.isNull();
        case Bool: return v.isBool() && *v.boolPtr() == (((word_ >> 3) & 1) != 0);
        case Integer: return v.isInteger() && *v.integerPtr() == (static_cast<std::int64_t>(word_) >> 3);
        case SmallText:
        case Text: return v.isString() && *v.stringPtr() == *text();
        case Data: {
            if (!v.isData()) return false;
            const std::string_view d = *dataBytes();
            const Bytes& b = *v.dataPtr();
            return b.size() == d.size() && (d.empty() || std::memcmp(b.data(), d.data(), d.size()) == 0);
        }
        case Apart: return *apart() == v;
    }
    return false;
}

// Strings short enough to sit in the word have no block, so both slots must be tagged Text. The
// size test also keeps the subtraction after it from wrapping.
bool AttributeSlot::shareTextOf(const AttributeSlot& other) {
    if (&other == this || other.tag() != Text || tag() != Text) return false;
    const std::string_view mine = *text();
    const std::string_view theirs = *other.text();
    if (mine.size() > theirs.size() || theirs.substr(theirs.size() - mine.size()) != mine) return false;
    Block* b = other.block();
    // Adding the other's offset makes a view of a view point into the original block: a 10-byte
    // ending of a 27-byte view at offset 14 starts at 14 + 17 = 31.
    const auto at = static_cast<std::uint32_t>(other.offset() + (theirs.size() - mine.size()));
    if (block() == b && offset() == at) return true;
    addHolder(b);
    // holdBlock() overwrites the word, so the old one is saved, then put back briefly for clear()
    // to release its block.
    const std::uint64_t before = word_;
    if (!holdBlock(Text, b, at)) {
        dropHolder(b);
        return false;
    }
    // Let go of what was held before.
    const std::uint64_t now = word_;
    word_ = before;
    clear();
    word_ = now;
    return true;
}

bool AttributeSlot::sharesBlockWith(const AttributeSlot& other) const {
    // The tags are checked first because in other forms the address bits hold plain values.
    const bool blocks = (tag() == Text || tag() == Data) && (other.tag() == Text || other.tag() == Data);
    return blocks && block() == other.block();
}

}  // namespace pelorin
