#pragma once
// Why the local certificate authority could not provide the preview's TLS
// certificate, in words for the user.
#include <stdexcept>
#include <string>

namespace pelorin {

class PreviewTLSError : public std::runtime_error {
  public:
    enum class Kind { folderUnavailable, generationFailed, trustFailed };

    static PreviewTLSError folderUnavailable(const std::string& reason);
    static PreviewTLSError generationFailed(const std::string& reason);
    static PreviewTLSError trustFailed(const std::string& reason);

    Kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }

  private:
    PreviewTLSError(Kind kind, const std::string& description, std::string reason)
        : std::runtime_error(description), kind_(kind), reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
};

}  // namespace pelorin
