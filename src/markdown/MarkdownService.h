#pragma once
// The Markdown service's side of the conversation: one request frame in,
// one reply frame out.
//
//   {"method": "compile", "info": {"inputFilePath", "outputFilePath",
//       "outputFormat", "optionsFlag", "resultInfoDict"}}
//     -> {"resultType": 1|2|3, "resultMessages": [texts]}
//   {"method": "renderForUI", "info": {"inputMD": text}}
//     -> {"htmlString": text} (no key when rendering failed)
#include <string>

namespace pelorin {

class MarkdownService {
  public:
    MarkdownService() = delete;

    // The reply to one request (both JSON texts); never throws.
    static std::string handle(const std::string& request);

    // Serves requests on `fd` until the peer closes it; gives the exit
    // status of the program.
    static int serve(int fd);
};

}  // namespace pelorin
