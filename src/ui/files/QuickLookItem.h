#pragma once
// One file as a quick look preview shows it: a plain item (the general
// preview window), an image with its optimised outputs (the comparison
// window), or a source file (the source preview, coloured by its grammar).
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct QuickLookItem {
    std::optional<std::string> previewItemURL;  // a file path
    std::optional<std::string> previewItemTitle;
    bool isImageCompareItem = false;
    std::optional<std::string> originalImageURL;
    std::optional<std::vector<std::string>> optimizedImageURLs;
    bool isSourcePreviewItem = false;
    std::optional<std::string> sourceGrammar;  // none: plain text

    // A plain item.
    static QuickLookItem plain(std::string title, std::string path) {
        QuickLookItem item;
        item.previewItemTitle = std::move(title);
        item.previewItemURL = std::move(path);
        return item;
    }
    // A comparison item.
    static QuickLookItem comparison(std::string originalImage, std::vector<std::string> optimizedImages) {
        QuickLookItem item;
        item.isImageCompareItem = true;
        item.originalImageURL = std::move(originalImage);
        item.optimizedImageURLs = std::move(optimizedImages);
        return item;
    }

    friend bool operator==(const QuickLookItem&, const QuickLookItem&) = default;
};

}  // namespace pelorin
