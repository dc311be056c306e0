#include "training/morse_player.h"
