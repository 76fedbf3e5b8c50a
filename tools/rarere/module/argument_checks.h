// The module's argument tests, from the export table's argument rows: the
// tool names the one a refused call broke.
#pragma once

#include "host/argument_checks.h"
