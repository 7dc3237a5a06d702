#include "processor/FilterDesign.h"
