/*
 * Windows version: _commit; a negative descriptor fails without any call.
 */
#include <io.h>

#include "recording/file_sync.h"

namespace varnok {

bool SyncToDisk(int handle) {
    return handle >= 0 && _commit(handle) == 0;
}

}  // namespace varnok
