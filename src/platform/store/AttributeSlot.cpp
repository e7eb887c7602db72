#include "platform/store/AttributeSlot.h"

#include <cstring>
#include <new>

namespace pelorin {

template <class T>
T AttributeSlot::payload() const {
    T v;
    std::memcpy(&v, raw_ + 8, sizeof v);
    return v;
}

template <class T>
void AttributeSlot::setPayload(Tag t, const T& v) {
    static_assert(sizeof(T) <= 8);
    setTag(t);
    std::memcpy(raw_ + 8, &v, sizeof v);
}

std::uint32_t AttributeSlot::offset() const {
    std::uint32_t o;
    std::memcpy(&o, raw_ + 4, sizeof o);
    return o;
}

void AttributeSlot::addHolder(Block* b) { b->holders.fetch_add(1, std::memory_order_relaxed); }

void AttributeSlot::dropHolder(Block* b) noexcept {
    if (b->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        ::operator delete(b);
    }
}

void AttributeSlot::holdBlock(Tag t, Block* b, std::uint32_t offset) {
    setPayload(t, b);
    std::memcpy(raw_ + 4, &offset, sizeof offset);
}

void AttributeSlot::holdBytes(Tag t, const char* bytes, std::size_t size) {
    // The bytes may be this slot's own: the new ones are made first.
    if (t == Tag::Text && size <= kSmallText) {
        unsigned char small[kSmallText];
        if (size) std::memcpy(small, bytes, size);
        clear();
        setTag(Tag::SmallText);
        raw_[1] = static_cast<unsigned char>(size);
        if (size) std::memcpy(raw_ + 2, small, size);
        return;
    }
    void* memory = ::operator new(sizeof(Block) + size);
    Block* b = new (memory) Block{{1}, static_cast<std::uint32_t>(size)};
    if (size) std::memcpy(b->bytes(), bytes, size);
    clear();
    holdBlock(t, b, 0);
}

void AttributeSlot::clear() noexcept {
    switch (tag()) {
        case Tag::Text:
        case Tag::Data: dropHolder(block()); break;
        case Tag::Other: delete payload<Value*>(); break;
        default: break;
    }
    std::memset(raw_, 0, sizeof raw_);
}

void AttributeSlot::assign(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: clear(); return;
        case Value::Kind::Bool: clear(); setPayload(Tag::Bool, *value.boolPtr()); return;
        case Value::Kind::Integer: clear(); setPayload(Tag::Integer, *value.integerPtr()); return;
        case Value::Kind::Real: clear(); setPayload(Tag::Real, *value.realPtr()); return;
        case Value::Kind::Date: clear(); setPayload(Tag::Date, value.datePtr()->secondsSinceReferenceDate); return;
        case Value::Kind::String: assignText(*value.stringPtr()); return;
        case Value::Kind::Data: {
            const Bytes& b = *value.dataPtr();
            assignData(b.data(), b.size());
            return;
        }
        case Value::Kind::Array:
        case Value::Kind::Dictionary: {
            auto* apart = new Value(value);
            clear();
            setPayload(Tag::Other, apart);
            return;
        }
    }
}

void AttributeSlot::assignText(std::string_view text) { holdBytes(Tag::Text, text.data(), text.size()); }

void AttributeSlot::assignData(const std::uint8_t* bytes, std::size_t size) {
    holdBytes(Tag::Data, reinterpret_cast<const char*>(bytes), size);
}

void AttributeSlot::copyFrom(const AttributeSlot& other) {
    if (&other == this) return;
    switch (other.tag()) {
        case Tag::Text:
        case Tag::Data: {
            Block* b = other.block();
            addHolder(b);
            clear();
            holdBlock(other.tag(), b, other.offset());
            return;
        }
        case Tag::Other: assign(*other.payload<Value*>()); return;
        default:
            clear();
            std::memcpy(raw_, other.raw_, sizeof raw_);
            return;
    }
}

std::optional<std::string_view> AttributeSlot::text() const {
    switch (tag()) {
        case Tag::SmallText: return std::string_view(reinterpret_cast<const char*>(raw_ + 2), raw_[1]);
        case Tag::Text: {
            Block* b = block();
            return std::string_view(b->bytes() + offset(), b->size - offset());
        }
        default: return std::nullopt;
    }
}

std::optional<std::string_view> AttributeSlot::dataBytes() const {
    if (tag() != Tag::Data) return std::nullopt;
    Block* b = block();
    return std::string_view(b->bytes(), b->size);
}

Value AttributeSlot::value() const {
    switch (tag()) {
        case Tag::Null: return Value();
        case Tag::Bool: return Value(payload<bool>());
        case Tag::Integer: return Value(payload<std::int64_t>());
        case Tag::Real: return Value(payload<double>());
        case Tag::Date: return Value(pelorin::Date{payload<double>()});
        case Tag::SmallText:
        case Tag::Text: return Value(*text());
        case Tag::Data: {
            const std::string_view d = *dataBytes();
            return Value(Bytes(d.begin(), d.end()));
        }
        case Tag::Other: return *payload<Value*>();
    }
    return Value();
}

bool AttributeSlot::equals(const Value& v) const {
    switch (tag()) {
        case Tag::Null: return v.isNull();
        case Tag::Bool: return v.isBool() && *v.boolPtr() == payload<bool>();
        case Tag::Integer: return v.isInteger() && *v.integerPtr() == payload<std::int64_t>();
        case Tag::Real: return v.isReal() && *v.realPtr() == payload<double>();
        case Tag::Date: return v.isDate() && v.datePtr()->secondsSinceReferenceDate == payload<double>();
        case Tag::SmallText:
        case Tag::Text: return v.isString() && *v.stringPtr() == *text();
        case Tag::Data: {
            if (!v.isData()) return false;
            const std::string_view d = *dataBytes();
            const Bytes& b = *v.dataPtr();
            return b.size() == d.size() && (d.empty() || std::memcmp(b.data(), d.data(), d.size()) == 0);
        }
        case Tag::Other: return *payload<Value*>() == v;
    }
    return false;
}

bool AttributeSlot::shareTextOf(const AttributeSlot& other) {
    if (&other == this || other.tag() != Tag::Text || tag() != Tag::Text) return false;
    const std::string_view mine = *text();
    const std::string_view theirs = *other.text();
    if (mine.size() > theirs.size() || theirs.substr(theirs.size() - mine.size()) != mine) return false;
    if (block() == other.block()) return true;
    Block* b = other.block();
    addHolder(b);
    const auto at = static_cast<std::uint32_t>(other.offset() + (theirs.size() - mine.size()));
    clear();
    holdBlock(Tag::Text, b, at);
    return true;
}

bool AttributeSlot::sharesBlockWith(const AttributeSlot& other) const {
    const bool blocks = (tag() == Tag::Text || tag() == Tag::Data) &&
                        (other.tag() == Tag::Text || other.tag() == Tag::Data);
    return blocks && block() == other.block();
}

}  // namespace pelorin
