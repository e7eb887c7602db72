/*
 * Builds a plain item first, then turns it into a comparison or a source preview if the entry
 * qualifies. The raster image branch comes first and returns by itself, so an image with an output
 * path never reaches the extension lookup. The disk is read anew for such an image, and nothing is
 * kept between calls.
 */
#include "ui/files/FilesListPreviewSource.h"

#include <filesystem>
#include <system_error>

#include "platform/AsciiCase.h"
#include "ui/files/SourcePreviewLanguages.h"

namespace pelorin {

std::optional<QuickLookItem> FilesListPreviewSource::previewItem(const Entry& entry) {
    if (!entry.inputFilename || !entry.inputFullPath || !entry.fileType) {
        return std::nullopt;
    }
    QuickLookItem item = QuickLookItem::plain(*entry.inputFilename, *entry.inputFullPath);
    namespace fs = std::filesystem;
    if (isFileTypeAComparableRasterImage(*entry.fileType) && entry.outputFullPath) {
        const fs::path output(*entry.outputFullPath);
        std::error_code error;
        const fs::file_status status = fs::status(output, error);
        const bool reachable = !error && fs::exists(status);
        const bool folder = error || !reachable || fs::is_directory(status);
        if (equalsIgnoringASCIICase(*entry.inputFullPath, *entry.outputFullPath) || !reachable || folder) {
            return item;
        }
        std::vector<std::string> optimized{output.string()};
        // An output out/logo.png looks for out/logo.webp; an output that is itself .webp would
        // find itself and be listed twice.
        if (!equalsIgnoringASCIICase(output.extension().string(), ".webp")) {
            fs::path sibling = output;
            sibling.replace_extension(".webp");
            std::error_code siblingError;
            if (fs::exists(sibling, siblingError) && !siblingError) {
                optimized.push_back(sibling.string());
            }
        }
        item.isImageCompareItem = true;
        item.originalImageURL = *entry.inputFullPath;
        item.optimizedImageURLs = std::move(optimized);
        return item;
    }
    if (entry.isFile) {
        std::string extension = fs::path(*entry.inputFullPath).extension().string();
        // extension() keeps the dot, so .scss becomes scss; a name without an extension looks up
        // the empty string.
        if (!extension.empty()) {
            extension.erase(0, 1);
        }
        if (const auto grammar = SourcePreviewLanguages::grammarForExtension(extension)) {
            item.isSourcePreviewItem = true;
            item.sourceGrammar = grammar->language;
        }
    }
    return item;
}

}  // namespace pelorin
