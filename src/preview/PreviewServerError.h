#pragma once
// Why the preview server could not start or serve, in words for the user.
#include <stdexcept>
#include <string>

namespace pelorin {

class PreviewServerError : public std::runtime_error {
  public:
    enum class Kind { bindFailed, tlsConfigurationFailed, alreadyRunning, noCertificateForSchemeRedirect };

    static PreviewServerError bindFailed(int port, const std::string& reason);
    static PreviewServerError tlsConfigurationFailed(const std::string& reason);
    static PreviewServerError alreadyRunning();
    static PreviewServerError noCertificateForSchemeRedirect();

    Kind kind() const { return kind_; }

  private:
    PreviewServerError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}
    Kind kind_;
};

}  // namespace pelorin
