// The host's 32-byte bar record, which the reader fills and the exports
// read: the one module type the tool's other folders use.
#pragma once

#include "host/call_record.h"
