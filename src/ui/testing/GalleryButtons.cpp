#include "Gallery.h"

namespace pelorin::gallery {

std::vector<GallerySection> buttonSections() { return {}; }

}  // namespace pelorin::gallery
