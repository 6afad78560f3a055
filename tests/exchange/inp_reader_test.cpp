#include <gtest/gtest.h>
#include "exchange/inp_reader.h"
