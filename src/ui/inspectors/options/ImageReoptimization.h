#pragma once
// What an image pane's optimise button hands to the compiler: the selected
// images split into files to optimise and "repeat" files (images already
// optimised with lossy settings over their own path), and the question the
// user is asked before such images are optimised again.
//
// Main thread. The question runs a nested event loop, so objects are kept
// by identifier across it and looked up again afterwards.
#include <string>
#include <vector>

#include "model/EntityID.h"
#include "platform/AlertService.h"

namespace pelorin {

class LPFilesystemItem;
class ObjectContext;

struct ImageOptimizationSets {
    std::vector<ObjectID> toOptimize;
    std::vector<ObjectID> repeats;
};

// Splits the selection (every kind of item; those without a file type,
// input or output path are left out, as are images written over
// themselves whose lossy flag, or optimiser or quality, is unknown).
ImageOptimizationSets classifyImagesForOptimization(const std::vector<LPFilesystemItem*>& selection);

// The "Image Quality Warning" for these repeat files.
AlertRequest imageReoptimizationWarning(const std::vector<LPFilesystemItem*>& repeats);

// The files to optimise after asking (unless `suppressWarning`): "Skip"
// leaves the repeat files out, "Optimize All Images" clears their lossy
// flag and takes them too, "Cancel" gives nothing. Objects deleted while
// the question was up are left out.
std::vector<LPFilesystemItem*> imagesToOptimizeAfterAsking(ObjectContext& context,
                                                          const std::vector<LPFilesystemItem*>& selection,
                                                          bool suppressWarning);

}  // namespace pelorin
