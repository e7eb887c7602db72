#include "pipeline/TaskGroupRunner.h"
