#pragma once
// Import links the user makes by hand (prepended and appended files): made,
// removed and moved with the order a file's imports keep (all prepends,
// then all appends, then every other link, each group in its own order).
//
// Main thread, on objects of one context.
#include <cstddef>
#include <functional>

namespace pelorin {

class LPFile;
class LPModelController;

class ImportLinkEditor {
public:
    explicit ImportLinkEditor(LPModelController& controller) : c_(controller) {}

    // A link of `type` from `base` to `linked` at `typeRelativeIndex` among
    // the links of its type (clamped); a file the user gave no output
    // action is then not built on its own.
    bool createOrderedImportLink(LPFile* base, LPFile* linked, int type, std::size_t typeRelativeIndex,
                                 bool followForSyntaxChecking);
    // A link at `absoluteIndex` among all the base file's imports.
    bool createOrderedImportLinkAtIndex(LPFile* base, std::size_t absoluteIndex, LPFile* linked, int type,
                                        bool followForSyntaxChecking);
    bool destroyOrderedImportLink(LPFile* base, LPFile* linked);
    bool updateImportsOrder(LPFile* base, LPFile* linked, std::size_t typeRelativeIndex, int newType);
    // What destroying the last link to a file gives back to it; set by the
    // build pipeline (without one the file's output action is left alone).
    void setAutomaticOutputActionRestorer(std::function<void(LPFile*)> restorer) {
        restoreAutomaticOutputAction_ = std::move(restorer);
    }

private:
    LPModelController& c_;
    std::function<void(LPFile*)> restoreAutomaticOutputAction_;
};

}  // namespace pelorin
