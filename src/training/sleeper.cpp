#include "training/sleeper.h"
