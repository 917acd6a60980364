#include "platform/malloc_arenas.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace talu::platform {

void UseOneMallocArena() {
#ifdef M_ARENA_MAX
  // glibc gives a thread an arena of its own when the others are busy, up to
  // eight per core, and hands the arenas of ended threads to new ones in no
  // fixed order. Each run starts a new set of short-lived check threads, so
  // every arena's resident pages climbed, run after run, towards the largest
  // footprint of any check that ever landed on it (about 25 KB for each of
  // eleven arenas). The checks allocate little and spend their time waiting
  // on the network: sharing one arena costs them nothing, and the blocks one
  // run frees are reused by the next, whichever thread asks.
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace talu::platform
