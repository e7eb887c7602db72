#pragma once
// The size texts of an image pane's file information: the total initial
// and current sizes of the selected images and the reduction between them,
// and the same for the WebP copies of those that have one.
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

class ManagedObject;

struct ImageSizeTexts {
    std::string initial;
    std::string current;
    std::string reduction;       // "70%", or "--"
    bool reductionNegative = false;
    std::string webpInitial;     // "--" unless some files have no WebP copy
    std::string webpCurrent;
    std::string webpReduction;
    bool webpReductionNegative = false;
};

// `percent` formats a percentage number (without the sign); absent sizes
// count as 0, a total of 0 gives no reduction and never divides by zero.
ImageSizeTexts imageSizeTexts(const std::vector<const ManagedObject*>& files,
                              const std::function<std::string(double)>& percent);

}  // namespace pelorin
