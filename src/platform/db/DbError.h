#pragma once
// The one error the database layer raises for a failed statement, connect or transaction call.
// Repositories that retry or translate database errors catch it.
#include "core/Exception.h"

QUILL_DECLARE_EXCEPTION(EDatabaseError, Exception);
