#pragma once

#include "processor/Biquad.h"
