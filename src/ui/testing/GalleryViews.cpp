#include "Gallery.h"

namespace pelorin::gallery {

std::vector<GallerySection> viewSections() { return {}; }

}  // namespace pelorin::gallery
