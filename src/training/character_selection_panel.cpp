#include "training/character_selection_panel.h"
