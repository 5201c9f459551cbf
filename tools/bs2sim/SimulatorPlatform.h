#pragma once

// What the simulator needs of the operating system beyond standard C++, so that every other file of
// it compiles on Windows and POSIX alike.

namespace bs2sim {

// Shuts down, both ways, the process's TCP connections whose local port is localPort and, unless
// peerPort is negative, whose peer port is peerPort: whoever waits on them wakes at once. The
// server library does not hand out its connections' sockets, so they are found by their ports.
void shutDownConnections(int localPort, int peerPort);

// Writing to a connection that the client closed must fail, not end the process.
void ignoreBrokenPipes();

// Hands memory freed by the heap back to the system where the C library allows it.
void releaseFreeMemory();

// Ctrl+C and termination requests, taken as a request to stop instead of ending the process.
// Construct before starting any thread, so that no other thread takes the request.
class StopRequests
{
public:
    StopRequests();
    StopRequests(const StopRequests &) = delete;
    StopRequests &operator=(const StopRequests &) = delete;

    // Blocks until Ctrl+C is pressed or the process is asked to terminate.
    void wait();
};

} // namespace bs2sim
