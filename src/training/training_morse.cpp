#include "training/training_morse.h"
