#pragma once
// One file as a quick look preview shows it: a plain item (the general
// preview window), an image with its optimised outputs (the comparison
// window), or a source file (the source preview, coloured by its grammar).
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct LPQuickLookItem {
    std::optional<std::string> previewItemURL;  // a file path
    std::optional<std::string> previewItemTitle;
    bool isImageCompareItem = false;
    std::optional<std::string> originalImageURL;
    std::optional<std::vector<std::string>> optimizedImageURLs;
    bool isSourcePreviewItem = false;
    std::optional<std::string> sourceGrammar;  // none: plain text

    // A plain item.
    static LPQuickLookItem plain(std::string title, std::string path) {
        LPQuickLookItem item;
        item.previewItemTitle = std::move(title);
        item.previewItemURL = std::move(path);
        return item;
    }
    // A comparison item.
    static LPQuickLookItem comparison(std::string originalImage, std::vector<std::string> optimizedImages) {
        LPQuickLookItem item;
        item.isImageCompareItem = true;
        item.originalImageURL = std::move(originalImage);
        item.optimizedImageURLs = std::move(optimizedImages);
        return item;
    }

    friend bool operator==(const LPQuickLookItem&, const LPQuickLookItem&) = default;
};

}  // namespace pelorin
