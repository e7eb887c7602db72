#pragma once
// Whether the code at hand runs under a scheduler reservation: true for the
// chain of a file whose cost is already reserved, and for a step running
// under a slot it acquired itself. Such code must not reserve again.
//
// A coroutine has no task-local storage here, so the flag travels with the
// chain: whoever starts a chain passes its BuildSlot down, and the scheduler
// hands an operation it runs under a new reservation a held slot.
namespace pelorin {

struct BuildSlot {
    bool isHeld = false;

    static constexpr BuildSlot held() { return {true}; }
    static constexpr BuildSlot none() { return {false}; }

    friend constexpr bool operator==(const BuildSlot&, const BuildSlot&) = default;
};

}  // namespace pelorin
