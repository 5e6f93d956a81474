// Ports the program cannot have, made real for a test on a pseudo-terminal
// and undone when the PortFault goes:
//   Missing          a path with no device behind it;
//   NoPermission     the pseudo-terminal made mode 000;
//   HeldByAnother    the pseudo-terminal opened by another opener that locks
//                    it and asks for exclusive use, as this program does;
//   LockedByAnother  opened and locked by another opener that does not ask
//                    for exclusive use;
//   NotATerminal     a file that is not a terminal.
// Root opens a mode-000 port and one held exclusively all the same: test
// those with the rights of a user (user_rights.h).
#pragma once

#include <string>

namespace varnok::test {

class PortFault {
public:
    enum Kind { Missing, NoPermission, HeldByAnother, LockedByAnother, NotATerminal };

    // `slavePath`: a pseudo-terminal's slave (PtyPair, ScriptedPeer).
    PortFault(Kind kind, const std::string& slavePath);
    ~PortFault();
    PortFault(const PortFault&) = delete;
    PortFault& operator=(const PortFault&) = delete;

    // The path for the program to open.
    const std::string& Path() const { return path; }
    // Another opener's descriptor on the port, or -1.
    int Holder() const { return holder; }
    static const char* Name(Kind kind);

private:
    Kind kind;
    std::string path;
    int holder = -1;
    unsigned int savedMode = 0;
};

}  // namespace varnok::test
