#include "preview/OpenedFile.h"

#include <unistd.h>

namespace pelorin {

OpenedFile::~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace pelorin
