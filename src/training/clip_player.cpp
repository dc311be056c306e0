#include "training/clip_player.h"
