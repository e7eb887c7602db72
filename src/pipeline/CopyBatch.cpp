#include "pipeline/CopyBatch.h"
