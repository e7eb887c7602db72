#include "Gallery.h"

namespace pelorin::gallery {

std::vector<GallerySection> tableSections() { return {}; }

}  // namespace pelorin::gallery
