// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_environment.h"

#include <QtGlobal>

// Read from the environment at each call; empty when the variable is unset.
QString source_dir()
{
    return qEnvironmentVariable("KESTRUN_SOURCE_DIR");
}
