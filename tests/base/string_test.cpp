#include "base/string.h"

#include <gtest/gtest.h>
