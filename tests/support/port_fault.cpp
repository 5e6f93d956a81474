/*
 * Sets up one kind of unusable port on a pseudo-terminal's slave path in the constructor and
 * undoes it in the destructor, so the fault lasts exactly as long as the PortFault object. When
 * the constructor cannot make the fault it throws, no destructor runs, and nothing is undone. Name
 * gives each kind a short label for test messages.
 */
#include "tests/support/port_fault.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace varnok::test {

PortFault::PortFault(Kind k, const std::string& slavePath) : kind(k), path(slavePath) {
    switch (kind) {
        case Missing:
            path = "/dev/varnok-no-such-port";
            break;
        case NoPermission: {
            struct stat info {};
            if (stat(path.c_str(), &info) != 0 || chmod(path.c_str(), 0) != 0) {
                throw std::runtime_error("cannot take the rights off " + path);
            }
            // Only the permission and special bits are kept, so the destructor's chmod puts back
            // the mode the slave had before.
            savedMode = info.st_mode & 07777;
            break;
        }
        case HeldByAnother:
        case LockedByAnother:
            holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            // LOCK_NB makes a lock held elsewhere fail at once instead of blocking; only
            // HeldByAnother also asks for exclusive use with TIOCEXCL.
            if (holder < 0 || flock(holder, LOCK_EX | LOCK_NB) != 0 ||
                (kind == HeldByAnother && ioctl(holder, TIOCEXCL) != 0)) {
                throw std::runtime_error("cannot hold " + path);
            }
            break;
        case NotATerminal: {
            // mkstemp rewrites the six X's in place, so the name must be a writable array, not a
            // string literal.
            char name[] = "/tmp/varnok-not-a-port-XXXXXX";
            const int file = mkstemp(name);
            if (file < 0) {
                throw std::runtime_error("cannot make a file");
            }
            close(file);
            path = name;
            break;
        }
    }
}

PortFault::~PortFault() {
    switch (kind) {
        case NoPermission:
            chmod(path.c_str(), savedMode);
            break;
        case HeldByAnother:
        case LockedByAnother:
            if (holder >= 0) {
                // The flag stays on the terminal while anyone has it open.
                ioctl(holder, TIOCNXCL);
                close(holder);
            }
            break;
        case NotATerminal:
            unlink(path.c_str());
            break;
        case Missing:
            break;
    }
}

const char* PortFault::Name(Kind kind) {
    switch (kind) {
        case Missing:
            return "missing";
        case NoPermission:
            return "mode 000";
        case HeldByAnother:
            return "held by another";
        case LockedByAnother:
            return "locked by another";
        case NotATerminal:
            return "not a terminal";
    }
    return "";
}

}  // namespace varnok::test
