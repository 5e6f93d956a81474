// Lets the calling thread meet a port's file mode and another program's
// exclusive hold on it as an ordinary user does, also when the tests run as
// root.
//
// Root opens a file of mode 000 and a port held with TIOCEXCL only through
// three capabilities: CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH (file modes)
// and CAP_SYS_ADMIN (exclusive use). For its lifetime this object takes them
// out of the calling thread's effective set, and puts them back when it
// goes. Capabilities belong to each thread: other threads keep theirs.
// A thread without them (a test run by a user) is left as it is.
#pragma once

namespace varnok::test {

class UserRights {
public:
    UserRights();
    ~UserRights();
    UserRights(const UserRights&) = delete;
    UserRights& operator=(const UserRights&) = delete;

    // True when the thread now lacks all three; false when it could not give
    // them up (a test should then skip what needs them gone, saying so).
    bool Lowered() const { return lowered; }

private:
    bool lowered = false;
    bool changed = false;
    unsigned int savedEffective = 0;  // the first 32 capabilities, as they were
};

}  // namespace varnok::test
