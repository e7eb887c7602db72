#include "model/LPFileTypeTable.h"

namespace pelorin {

FileTypeDescriptor fileTypeDescriptor(LPFileType fileType) {
    struct Row {
        LPFileType kind;
        const char* entity;
        LPFileTypeCategory category;
    };
    static const Row rows[] = {
        {LPFileTypeLess, "LPFileLESS", LPFileTypeCategoryStylesheet},
        {LPFileTypeSass, "LPFileSASS", LPFileTypeCategoryStylesheet},
        {LPFileTypeSCSS, "LPFileSCSS", LPFileTypeCategoryStylesheet},
        {LPFileTypeStylus, "LPFileSTYLUS", LPFileTypeCategoryStylesheet},
        {LPFileTypeCSS, "LPFileCSS", LPFileTypeCategoryStylesheet},
        {LPFileTypeCoffeeScript, "LPFileCOFFEE", LPFileTypeCategoryScript},
        {LPFileTypeJavaScript, "LPFileJS", LPFileTypeCategoryScript},
        {LPFileTypeTypeScript, "LPFileTS", LPFileTypeCategoryScript},
        {LPFileTypeHaml, "LPFileHAML", LPFileTypeCategoryPage},
        {LPFileTypePug, "LPFilePUG", LPFileTypeCategoryPage},
        {LPFileTypeSlim, "LPFileSLIM", LPFileTypeCategoryPage},
        {LPFileTypeKit, "LPFileKIT", LPFileTypeCategoryPage},
        {LPFileTypeMarkdown, "LPFileMARKDOWN", LPFileTypeCategoryPage},
        {LPFileTypeOther, "LPFileOTHER", LPFileTypeCategoryOther},
        {LPFileTypeJPEG, "LPFileJPG", LPFileTypeCategoryImage},
        {LPFileTypePNG, "LPFilePNG", LPFileTypeCategoryImage},
        {LPFileTypeFolder, "LPFolder", LPFileTypeCategoryFolder},
        {LPFileTypeLiterateCoffeeScript, "LPFileLITCOFFEE", LPFileTypeCategoryScript},
        {LPFileTypeJSON, "LPFileJSON", LPFileTypeCategoryScript},
        {LPFileTypeSVG, "LPFileSVG", LPFileTypeCategoryImage},
        {LPFileTypeGIF, "LPFileGIF", LPFileTypeCategoryImage},
        {LPFileTypeWebP, "LPFileWEBP", LPFileTypeCategoryImage},
        {LPFileTypeHTML, nullptr, LPFileTypeCategoryHTMLOrMissing},
        {LPFileTypeConfigFile, nullptr, LPFileTypeCategoryConfigFile},
        {LPFileTypeNotYetKnown, nullptr, LPFileTypeCategoryNotYetKnown},
        {LPFileTypeMissingFromPreviousVersion, nullptr, LPFileTypeCategoryHTMLOrMissing},
    };
    for (const Row& r : rows)
        if (r.kind == fileType) {
            FileTypeDescriptor d;
            if (r.entity) d.entityName = r.entity;
            d.category = r.category;
            return d;
        }
    return {};
}

std::optional<std::string> LPFileTypeTable::entityName(LPFileType fileType, int* category) {
    FileTypeDescriptor d = fileTypeDescriptor(fileType);
    if (category) *category = d.category;
    return d.entityName;
}

}  // namespace pelorin
