// Idle TCP connections on the loopback network, held open by child processes
// of their own: a busy machine's socket table, for benchmarks that measure
// what watching a loopback peer costs beside it.
#pragma once

#include <sys/types.h>

#include <vector>

namespace qinglan::bench {

class IdleLoopbackConnections {
public:
    // Starts the child processes that are to hold `count` connections (each
    // one listener, its clients and the accepted ends, within its open-file
    // limit raised to the hard one). Make this before the program starts a
    // thread or grows: a child shares the memory the program had at its
    // start, and every page of it the program writes to later is copied once,
    // a cost that would count as the program's.
    explicit IdleLoopbackConnections(int count);
    ~IdleLoopbackConnections();  // closes them, and the children end
    IdleLoopbackConnections(const IdleLoopbackConnections&) = delete;
    IdleLoopbackConnections& operator=(const IdleLoopbackConnections&) = delete;

    // Opens the connections and waits until they are; how many are open. The
    // clients come from 127.0.2.x with ports below the system's ephemeral
    // range and are reset when they close, so they neither use up the ports
    // others are handed nor linger in TIME_WAIT.
    int Open();

private:
    struct Holder {
        pid_t pid;
        int command;  // a byte: open them; its end: close them and end
        int ready;    // the count opened
    };
    std::vector<Holder> holders_;
};

}  // namespace qinglan::bench
