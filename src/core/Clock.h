#pragma once
// The injectable clock lives with the date helpers; this header exists so units that need only the
// clock type can say so.
#include "core/DateTime.h"
