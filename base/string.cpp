#include "base/string.h"
