#pragma once
// The name of every kind of step a file's chain can hold: the built-in steps
// of the engine table (EngineTable.inc) and the user's hooks, each hook named
// by its identifier. Usable as a key of std::unordered_map (std::hash is
// specialised below).
#include <cstddef>
#include <optional>
#include <string>

#include "pipeline/EngineDescriptor.h"

namespace pelorin {

class EngineID {
public:
  // The built-in steps in the order of the engine table (the ordinal
  // hashes and orders the descriptor table), then hooks.
  enum class Kind : int {
#define PELORIN_ENGINE(id, ...) id,
#include "pipeline/EngineTable.inc"
      hook,
  };
  static constexpr int kBuiltInCount = static_cast<int>(Kind::hook);

  // A built-in step; Kind::hook makes a hook with an empty identifier.
  constexpr EngineID(Kind kind) : kind_(kind) {}  // NOLINT: implicit on purpose
  // One user hook, named by its identifier.
  static EngineID hook(std::string identifier);

#define PELORIN_ENGINE(id, ...) static const EngineID id;
#include "pipeline/EngineTable.inc"

  Kind kind() const { return kind_; }
  // 0 to kBuiltInCount - 1 for the built-in steps, kBuiltInCount for every
  // hook.
  int ordinal() const { return static_cast<int>(kind_); }
  bool isHook() const { return kind_ == Kind::hook; }
  std::optional<std::string> hookIdentifier() const;

  // The step's row of the descriptor table (every hook: "Hook", any kind,
  // in place, no fusion group).
  EngineDescriptor descriptor() const;

  // Built-in values are equal when they are the same step; hooks when their
  // identifiers are equal; a hook never equals a built-in step.
  friend bool operator==(const EngineID& a, const EngineID& b) {
      return a.kind_ == b.kind_ && (a.kind_ != Kind::hook || a.identifier_ == b.identifier_);
  }

  std::size_t hash() const;

private:
    Kind kind_;
    std::string identifier_;  // hooks only
};

#define PELORIN_ENGINE(id, ...) inline const EngineID EngineID::id{Kind::id};
#include "pipeline/EngineTable.inc"

}  // namespace pelorin

template <>
struct std::hash<pelorin::EngineID> {
    std::size_t operator()(const pelorin::EngineID& id) const noexcept { return id.hash(); }
};
