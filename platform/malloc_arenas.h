// How the C library's allocator serves the process's threads.
#pragma once

namespace talu::platform {

// Every thread allocates from the one main arena. Called at start-up,
// before any other thread exists; a no-op where the C library has no such
// setting.
void UseOneMallocArena();

}  // namespace talu::platform
