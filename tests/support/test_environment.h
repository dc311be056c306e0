#pragma once

#include <QString>

// Where the test finds the source tree (clip folders, fixtures).
QString source_dir();
