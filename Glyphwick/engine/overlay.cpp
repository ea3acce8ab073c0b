#include "engine/overlay.h"
