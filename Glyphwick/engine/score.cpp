#include "engine/score.h"
