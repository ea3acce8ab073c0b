#include "engine/fonts.h"
