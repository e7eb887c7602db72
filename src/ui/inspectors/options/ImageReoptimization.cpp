/*
 * Decides which of the selected images are handed on for optimising, and asks first when a second
 * lossy pass over the same file is at stake. The selection is split into plain and repeat sets of
 * identifiers, the repeats feed the alert, and the answer decides whether they join the result.
 * Objects are fetched again from their identifiers after the alert, so no pointer taken before it
 * is used. The lossy flag is cleared just for repeats that are handed back.
 */
#include "ui/inspectors/options/ImageReoptimization.h"

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelLookups.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

// An attribute that gives no boolean stays nullopt, so the caller can tell "unknown" from false
// and leave the image out.
std::optional<bool> flag(const ManagedObject& object, const char* key) {
    return EntityValues::attribute(object, key).toBool();
}
std::optional<std::int64_t> number(const ManagedObject& object, const char* key) {
    return EntityValues::attribute(object, key).toInteger();
}

}  // namespace

ImageOptimizationSets classifyImagesForOptimization(const std::vector<LPFilesystemItem*>& selection) {
    ImageOptimizationSets sets;
    for (LPFilesystemItem* item : selection) {
        if (!item) continue;
        const std::optional<LPFileType> type = item->fileType();
        const std::optional<std::string> input = item->inputFullPath();
        const std::optional<std::string> output = item->outputFullPath();
        if (!type || !input || !output) continue;
        // With a separate output path the earlier lossy settings don't matter: images go straight
        // to toOptimize, and other file types, such as CSS, are dropped.
        if (*input != *output) {
            if (isFileTypeAnImage(*type)) sets.toOptimize.push_back(item->objectID());
            continue;
        }
        const std::optional<bool> lossy = flag(*item, "optimizedInPlaceLossy");
        bool repeat = false;
        if (item->isKindOf("LPFilePNG")) {
            const std::optional<std::int64_t> optimizer = number(*item, "optimizerType");
            if (!lossy || !optimizer) continue;
            // Both conditions must hold: a PNG flagged lossy whose optimizerType is now 2 is no
            // repeat and goes to toOptimize.
            repeat = *lossy && *optimizer == 1;
        } else if (item->isKindOf("LPFileJPG")) {
            const std::optional<std::int64_t> quality = number(*item, "quality");
            if (!lossy || !quality) continue;
            // The limit sits between 99 and 100: a flagged JPEG at quality 99 is a repeat, one at
            // 100 goes to toOptimize.
            repeat = *lossy && *quality <= 99;
        } else if (item->isKindOf("LPFileGIF")) {
            // A GIF is never a repeat, and unlike the other kinds it is kept even when its lossy
            // flag is unknown.
            repeat = false;
        } else if (item->isKindOf("LPFileWEBP")) {
            if (!lossy) continue;
            repeat = *lossy;
        } else {
            continue;
        }
        (repeat ? sets.repeats : sets.toOptimize).push_back(item->objectID());
    }
    return sets;
}

AlertRequest imageReoptimizationWarning(const std::vector<LPFilesystemItem*>& repeats) {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = "Image Quality Warning";
    if (repeats.size() == 1) {
        // A null entry or a missing file name ends up as "[Unknown]" in the text.
        const std::optional<std::string> name = repeats.front() ? repeats.front()->inputFilename() : std::nullopt;
        request.informativeText =
            "The image \"" + (name ? *name : std::string("[Unknown]")) +
            " is about to be replaced with an optimized version. However, this image has already been optimized "
            "with lossy settings once before.\n\nUnless you have replaced the file with a new image, re-optimizing "
            "it with lossy settings may significantly reduce image quality. What do you want to do?";
        request.buttons = {"Skip This Image", "Optimize All Images", "Cancel"};
    } else {
        request.informativeText =
            std::to_string(repeats.size()) +
            " of your selected images are about to be replaced with optimized versions. However, these image have "
            "already been optimized with lossy settings once before.\n\nUnless you have replaced the files with new "
            "images, re-optimizing them with lossy settings may significantly reduce image quality. What do you "
            "want to do?";
        request.buttons = {"Skip These Images", "Optimize All Images", "Cancel"};
    }
    return request;
}

std::vector<LPFilesystemItem*> imagesToOptimizeAfterAsking(ObjectContext& context,
                                                          const std::vector<LPFilesystemItem*>& selection,
                                                          bool suppressWarning) {
    const ImageOptimizationSets sets = classifyImagesForOptimization(selection);
    // Turns identifiers back into objects in the same order, dropping those that are gone or
    // marked deleted.
    auto lookUp = [&context](const std::vector<ObjectID>& ids) {
        std::vector<LPFilesystemItem*> items;
        for (ObjectID id : ids) {
            auto* item = ModelLookups::object<LPFilesystemItem>(id, &context);
            if (item && !item->isDeleted()) items.push_back(item);
        }
        return items;
    };
    // Stays true when the warning is suppressed, which therefore acts like "Optimize All Images",
    // flag clearing included.
    bool takeRepeats = true;
    if (!sets.repeats.empty() && !suppressWarning) {
        const int answer = AlertService::run(imageReoptimizationWarning(lookUp(sets.repeats)));
        // Cancel returns before any flag is touched. Of the other answers just the second button
        // takes the repeats; any other value skips them.
        if (answer == kAlertThirdButtonReturn) return {};
        takeRepeats = answer == kAlertSecondButtonReturn;
    }
    std::vector<LPFilesystemItem*> files = lookUp(sets.toOptimize);
    if (takeRepeats) {
        for (LPFilesystemItem* repeat : lookUp(sets.repeats)) {
            // With the flag cleared, classifyImagesForOptimization puts this image in toOptimize
            // from now on, until the flag is set again.
            EntityValues::setAttribute(*repeat, "optimizedInPlaceLossy", Value(false));
            files.push_back(repeat);
        }
    }
    return files;
}

}  // namespace pelorin
