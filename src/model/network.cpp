#include "model/network.h"
