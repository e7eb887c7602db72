// Reading and writing the agent interface's JSON records.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// A failure to read a record from JSON, with the chain of keys that leads to
// the member at fault (array positions are written as their index).
class AgentDecodingError : public std::runtime_error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    AgentDecodingError(Kind kind, std::vector<std::string> codingPath, const std::string& description);

    Kind kind() const { return kind_; }
    const std::vector<std::string>& codingPath() const { return codingPath_; }
    // The coding path's keys joined with ".".
    std::string joinedPath() const;

private:
    Kind kind_;
    std::vector<std::string> codingPath_;
};

// A record could not be written, for example because it holds a number that
// is not finite.
class AgentEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// decodeAgentJson<T>(text) reads one record from JSON text (throws
// AgentDecodingError); encodeAgentJson(record) writes it as compact JSON
// (throws AgentEncodingError). Both exist for every agent wire record.
template <class T>
T decodeAgentJson(std::string_view text);
template <class T>
std::string encodeAgentJson(const T& record);

} // namespace pelorin
