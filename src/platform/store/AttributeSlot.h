#pragma once
// One attribute value as an object holds it, in 16 bytes. Null, Booleans,
// numbers and dates sit in the slot; so does a string of up to 14 bytes.
// Longer strings and data sit in one block of their own (a count of
// holders, the size and the bytes, in one allocation), which copies share;
// a string that ends a longer one of the same object (a file name, a path
// within the project) views the end of that one's block instead of holding
// a copy. String lists and dictionaries are held as a Value apart.
//
// A block's bytes never change once made, so views into them stay valid
// while the slot holds them; the count of holders is atomic, so slots of
// objects in different threads may share a block.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

class AttributeSlot {
public:
    AttributeSlot() noexcept = default;
    ~AttributeSlot() { clear(); }
    AttributeSlot(const AttributeSlot&) = delete;
    AttributeSlot& operator=(const AttributeSlot&) = delete;

    // Holds `value` (a copy; strings and data are held as described above).
    void assign(const Value& value);
    // Holds a string or data from bytes read elsewhere.
    void assignText(std::string_view text);
    void assignData(const std::uint8_t* bytes, std::size_t size);
    // Holds what `other` holds, sharing its block.
    void copyFrom(const AttributeSlot& other);
    void clear() noexcept;

    bool isNull() const { return tag() == Tag::Null; }
    bool isText() const { return tag() == Tag::SmallText || tag() == Tag::Text; }
    bool isData() const { return tag() == Tag::Data; }
    // A Value equal to the one held.
    Value value() const;
    // The string held, in place; nullopt for other kinds. Valid until the
    // slot changes.
    std::optional<std::string_view> text() const;
    // The data held, in place; nullopt for other kinds.
    std::optional<std::string_view> dataBytes() const;
    bool equals(const Value& value) const;

    // When this slot's string equals or ends the string of `other` (held in
    // a block), holds it as a view into that block and is true.
    bool shareTextOf(const AttributeSlot& other);
    // True when both hold their bytes in one block.
    bool sharesBlockWith(const AttributeSlot& other) const;

private:
    enum class Tag : std::uint8_t { Null, Bool, Integer, Real, Date, SmallText, Text, Data, Other };
    // The bytes of a long string or of data, and how many slots hold them.
    struct Block {
        std::atomic<std::uint32_t> holders;
        std::uint32_t size;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr std::size_t kSmallText = 14;

    Tag tag() const { return static_cast<Tag>(raw_[0]); }
    void setTag(Tag t) { raw_[0] = static_cast<unsigned char>(t); }
    template <class T>
    T payload() const;
    template <class T>
    void setPayload(Tag t, const T& v);
    Block* block() const { return payload<Block*>(); }
    std::uint32_t offset() const;
    void holdBlock(Tag t, Block* b, std::uint32_t offset);
    void holdBytes(Tag t, const char* bytes, std::size_t size);
    static void addHolder(Block* b);
    static void dropHolder(Block* b) noexcept;

    // [0] the tag; small text: [1] its size, [2..15] its bytes; a block:
    // [4..7] the offset of the view, [8..15] the block; other kinds:
    // [8..15] the value (or a Value apart).
    alignas(8) unsigned char raw_[16] = {};
};

static_assert(sizeof(AttributeSlot) == 16);

}  // namespace pelorin
