// SPDX-License-Identifier: GPL-3.0-or-later
#include "keying/paddle/hid_library.h"

#include <hidapi.h>

// A failed hid_init is not fatal: hid_open then fails as well, and the
// program runs as it does with no paddle plugged in.
HidLibrary::HidLibrary()
{
    hid_init();
}

HidLibrary::~HidLibrary()
{
    hid_exit();
}
