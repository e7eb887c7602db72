/*
 * Adds up the sizes of the selected images and turns the totals into display texts, with "--"
 * wherever a figure would say nothing. Two pairs of totals are kept: one over all the files, and
 * one over just those with a WebP copy, so that each reduction compares sizes of the same files.
 * Both pairs go through the same reduction helper, which also reports whether the files grew.
 */
#include "ui/inspectors/options/ImageSizeTexts.h"

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

double bytes(const ManagedObject& file, const char* key) {
    return EntityValues::attribute(file, key).toReal().value_or(0.0);
}

std::string reductionText(double initial, double current, const std::function<std::string(double)>& percent,
                          bool& negative) {
    // From 10000 to 3000 gives 100 - 30 = 70; from 1000 to 1500 gives -50, which sets `negative`.
    const double reduction = initial == 0.0 ? 0.0 : 100.0 - current / initial * 100.0;
    negative = reduction < 0.0;
    if (current == 0.0 || reduction == 0.0) return "--";
    const std::string text = percent ? percent(reduction) : std::string();
    return text.empty() ? "--" : text + "%";
}

}  // namespace

ImageSizeTexts imageSizeTexts(const std::vector<const ManagedObject*>& files,
                              const std::function<std::string(double)>& percent) {
    double initial = 0, current = 0, webpInitial = 0, webpCurrent = 0;
    for (const ManagedObject* file : files) {
        if (!file) continue;
        initial += bytes(*file, "initialSize");
        current += bytes(*file, "currentSize");
        // Only the other kinds have WebP copies.
        if (file->isKindOf("LPFileWEBP")) continue;
        // The initial size is added only along with a copy: with files of 1000 (copy 500) and 3000
        // (no copy) the WebP reduction is 50%, measured against 1000 and not 4000.
        if (const double w = bytes(*file, "webpCurrentSize"); w > 0) {
            webpInitial += bytes(*file, "initialSize");
            webpCurrent += w;
        }
    }
    ImageSizeTexts texts;
    texts.initial = fileSizeStringFromRawSizeInBytes(initial);
    texts.current = fileSizeStringFromRawSizeInBytes(current);
    texts.reduction = reductionText(initial, current, percent, texts.reductionNegative);
    texts.webpCurrent = webpCurrent == 0 ? "--" : fileSizeStringFromRawSizeInBytes(webpCurrent);
    texts.webpReduction = reductionText(webpInitial, webpCurrent, percent, texts.webpReductionNegative);
    // When the two initial totals match, this text would just repeat `initial`, so it is hidden.
    texts.webpInitial = (webpInitial == initial || webpInitial == 0) ? "--" : fileSizeStringFromRawSizeInBytes(webpInitial);
    return texts;
}

}  // namespace pelorin
