#pragma once
// One attribute value as an object holds it, in 8 bytes. Null, Booleans,
// integers and strings of up to 7 bytes sit in the slot. Longer strings and
// data sit in one block of their own (a count of holders, the size and the
// bytes, in one allocation), which copies share; a string that ends a longer
// one of the same object (a file name, a path within the project) views the
// end of that one's block instead of holding a copy. Other values (reals,
// dates, large integers, string lists) are held as a Value apart.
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
    // The low three bits of the word; blocks and values apart are allocated
    // at least 8-byte aligned, so their address leaves them free.
    enum Tag : std::uint64_t { Null = 0, Integer = 1, Bool = 2, Text = 3, Data = 4, Apart = 5, SmallText = 6 };
    // The bytes of a long string or of data, and how many slots hold them.
    struct Block {
        std::atomic<std::uint32_t> holders;
        std::uint32_t size;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr std::size_t kSmallText = 7;
    static constexpr std::uint64_t kTagMask = 7;
    // A view's offset into its block sits in the top 16 bits, above the
    // block's address (taken only when the address leaves them free).
    static constexpr int kOffsetShift = 48;
    static constexpr std::uint64_t kAddressMask = ((std::uint64_t{1} << kOffsetShift) - 1) & ~kTagMask;

    Tag tag() const { return static_cast<Tag>(word_ & kTagMask); }
    // The word holds a tagged address: the cast back is the point.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    Block* block() const { return reinterpret_cast<Block*>(static_cast<std::uintptr_t>(word_ & kAddressMask)); }
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    Value* apart() const { return reinterpret_cast<Value*>(static_cast<std::uintptr_t>(word_ & kAddressMask)); }
    std::uint32_t offset() const { return static_cast<std::uint32_t>(word_ >> kOffsetShift); }
    static bool fits(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & ~kAddressMask) == 0; }
    // False (and nothing held) when the address or the offset does not fit.
    bool holdBlock(Tag t, Block* b, std::uint32_t offset);
    void holdApart(const Value& value);
    void holdBytes(Tag t, const char* bytes, std::size_t size);
    static void addHolder(Block* b);
    static void dropHolder(Block* b) noexcept;

    std::uint64_t word_ = 0;
};

static_assert(sizeof(AttributeSlot) == 8);

}  // namespace pelorin
