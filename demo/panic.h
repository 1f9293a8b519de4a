#pragma once

#include "demo/deferred.h"

#include <zorv/platform/error.h>

namespace zorv::demo {

// Ends the process abnormally: runs the pending deferred actions, writes
// "panic: ", the error's text and a trace of the calling thread to standard
// error, and exits with status 2.
[[noreturn]] void Panic(const Error& err, Deferred& deferred);

}  // namespace zorv::demo
