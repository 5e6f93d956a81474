#include "tests/support/user_rights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varnok::test {

namespace {

// The three capabilities are all among the first 32, in the first set.
constexpr unsigned int kRootRights =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_SYS_ADMIN);

struct Sets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};  // 0: this thread
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool Get(Sets& sets) {
    return syscall(SYS_capget, &sets.header, sets.data) == 0;
}

bool Set(Sets& sets) {
    return syscall(SYS_capset, &sets.header, sets.data) == 0;
}

}  // namespace

UserRights::UserRights() {
    Sets sets;
    if (!Get(sets)) {
        return;
    }
    savedEffective = sets.data[0].effective;
    if ((savedEffective & kRootRights) == 0) {
        lowered = true;
        return;
    }
    sets.data[0].effective &= ~kRootRights;
    changed = Set(sets);
    Sets now;
    lowered = changed && Get(now) && (now.data[0].effective & kRootRights) == 0;
}

UserRights::~UserRights() {
    if (!changed) {
        return;
    }
    // Still in the permitted set, so the thread may take them back.
    Sets sets;
    if (Get(sets)) {
        sets.data[0].effective = savedEffective;
        Set(sets);
    }
}

}  // namespace varnok::test
