#pragma once
// The guardian: one process per child application that starts the child as its own child and
// keeps every process descended from it together, whatever session or group they move to, so
// that all of them end on a stop, when the child ends, and when the host ends in any way.
//
// It talks with the host over a stream socket: the host sends one byte to let it start the child
// (after it has set up the guardian's namespaces) and one byte to ask for a stop; the guardian
// sends one byte when the child has ended, and ends when the host's end closes, killing whatever
// of the tree is left, or when the tree is empty.
#include <sys/types.h>

namespace VelmoraBundle::posix {

// The ways of keeping the tree together, strongest first. Each is tried in turn from the one
// asked for, and the next taken where the system refuses it.
enum class Containment {
    // A PID namespace whose first process is the guardian: the kernel ends every process in it
    // when the guardian ends, even when the guardian is killed. Needs privilege.
    PidNamespace,
    // The same inside a user namespace of the guardian's own, where the user's own user and group
    // ids are mapped to themselves: what an unprivileged user can make.
    UserPidNamespace,
    // The guardian is the child's parent and a child subreaper: descendants whose parents end
    // become its children, and it ends every descendant it finds under itself. Only a guardian
    // killed with SIGKILL leaves the tree behind.
    Subreaper,
};

// What the child process is started with. All of it is made before the guardian is forked,
// since nothing may be allocated afterwards.
struct ChildStart {
    const char* Path = nullptr;
    char* const* Arguments = nullptr;
    char* const* Environment = nullptr; // the whole environment of the child
    int DevNull = -1;
    // The ends that become the child's standard output and error, or -1 to keep the host's.
    int Output = -1;
    int Error = -1;
    // A sequenced-packet socket: the child sends an int 0 on it (its process id travels with it
    // as credentials) and, when its setup or exec fails, the error number; exec closes it.
    int Status = -1;
};

// The bytes on the guardian's socket.
inline constexpr char GuardianGo = 'G';
inline constexpr char GuardianStop = 'T';
inline constexpr char GuardianChildEnded = 'E';

// Seconds that the processes of the tree have, after SIGTERM, before the guardian kills them.
inline constexpr unsigned GuardianGraceSeconds = 2;

// Forks the guardian with the first of the ways from `first` on that the system allows, lets it
// start the child, and returns its process id (or -1). `guardianEnd` is the guardian's end of the
// socket, `hostEnd` the host's.
pid_t StartGuardian(Containment first, const ChildStart& start, int guardianEnd, int hostEnd);

// Reads the status socket (the host's end, with SO_PASSCRED) until exec closes it: the child's
// process id as the host sees it, or 0 when the child could not be started.
pid_t AwaitChild(int status);

} // namespace VelmoraBundle::posix
