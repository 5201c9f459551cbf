// bs2sim: serves the simulated access-control server until Ctrl+C.
#include "Bs2Simulator.h"
#include "SimulatorPlatform.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char *const Usage =
    "usage: bs2sim [--port N] [--https] [--certificate-host NAME] [--users N] [--seed N]\n"
    "              [--spare-cards N] [--events N]\n"
    "              [--admin-login X] [--admin-password Y] [--delay-ms N] [--fail-status N]\n"
    "              [--fault malformed|truncated|array|drop|drip]\n";

struct Arguments
{
    // Stays 0 unless --port is given; main prints the port that start() returns.
    int port = 0;
    bs2sim::Options options;
    std::vector<bs2sim::Fault> faults;
    bool passwordGiven = false; // a password of the operator's own is not echoed
};

// strtol must use up the whole text and the value must lie from 0 to 100000000, which keeps the
// cast to int in range. "12x" stops at the x and is refused; a number too large for long comes
// back as the largest long and fails the upper bound. An empty text needs its own test, as end
// then points at the terminator too.
int number(const std::string &option, const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 100000000)
        throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
    return int(value);
}

// "404x" already fails in number(), while 700 passes there and fails here.
int httpStatus(const std::string &option, const char *text)
{
    const int status = number(option, text);
    if (status < 100 || status > 599)
        throw std::invalid_argument(option + " needs an HTTP status from 100 to 599, not " + text);
    return status;
}

// The names --fault accepts. Delay and Status are not among them, as they need a number and have
// options of their own. nullopt for an unknown name lets parse() fall through to its error.
std::optional<bs2sim::FaultKind> faultKind(const std::string &name)
{
    if (name == "malformed")
        return bs2sim::FaultKind::Malformed;
    if (name == "truncated")
        return bs2sim::FaultKind::Truncated;
    if (name == "array")
        return bs2sim::FaultKind::JsonArray;
    if (name == "drop")
        return bs2sim::FaultKind::Drop;
    if (name == "drip")
        return bs2sim::FaultKind::Drip;
    return std::nullopt;
}

// Apart from --https, an option takes the next argument as its value, whatever it looks like:
// "--port --https" fails in number(). A repeated option overwrites the earlier value, while the
// fault options add one entry each, in the order given.
Arguments parse(int argc, char **argv)
{
    Arguments arguments;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--https") {
            arguments.options.https = true;
            continue;
        }
        // Tested before the name is looked up, so a misspelt option at the end and a known one
        // without its value share this message.
        if (index + 1 >= argc)
            throw std::invalid_argument("unknown option or missing value: " + option);
        const char *value = argv[++index];
        if (option == "--port")
            arguments.port = number(option, value);
        else if (option == "--users")
            arguments.options.users = number(option, value);
        else if (option == "--spare-cards")
            arguments.options.spareCards = number(option, value);
        else if (option == "--events")
            arguments.options.events = number(option, value);
        else if (option == "--certificate-host")
            arguments.options.certificateHost = value;
        else if (option == "--seed")
            arguments.options.seed = unsigned(number(option, value));
        else if (option == "--admin-login")
            arguments.options.adminLogin = value;
        else if (option == "--admin-password") {
            arguments.options.adminPassword = value;
            arguments.passwordGiven = true;
        } else if (option == "--delay-ms")
            arguments.faults.push_back({bs2sim::FaultKind::Delay, number(option, value), "", -1});
        else if (option == "--fail-status")
            arguments.faults.push_back({bs2sim::FaultKind::Status, httpStatus(option, value), "", -1});
        else if (const auto kind = option == "--fault" ? faultKind(value) : std::nullopt)
            arguments.faults.push_back({*kind, 0, "", -1});
        else
            throw std::invalid_argument("unknown option or value: " + option + " " + value);
    }
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    // Help is looked for before parsing, so it works beside a faulty option. It also matches a -h
    // that stands as another option's value.
    for (int index = 1; index < argc; ++index)
        if (std::string(argv[index]) == "--help" || std::string(argv[index]) == "-h") {
            std::cout << Usage;
            return 0;
        }
    Arguments arguments;
    try {
        arguments = parse(argc, argv);
    } catch (const std::invalid_argument &error) {
        std::cerr << "bs2sim: " << error.what() << "\n" << Usage;
        // Status 2 tells a wrong command line from a failure while setting up or serving, which
        // gives 1.
        return 2;
    }

    bs2sim::StopRequests stopRequests; // before the server's threads start

    // The simulator lives inside this block, so it is destroyed after wait() returns, while
    // stopRequests still exists.
    try {
        bs2sim::Simulator simulator(arguments.options);
        // Added before start(), so that the faults are in place for the first request.
        for (const bs2sim::Fault &fault : arguments.faults)
            simulator.addFault(fault);
        const int port = simulator.start(arguments.port);
        std::cout << "Serving " << arguments.options.users << " users at "
                  << (simulator.https() ? "https" : "http") << "://127.0.0.1:" << port << "/api/\n"
                  << "Login id: " << arguments.options.adminLogin << "  password: "
                  << (arguments.passwordGiven ? "(as given with --admin-password)"
                                              : arguments.options.adminPassword)
                  << "\n";
        if (simulator.https())
            std::cout << "Certificate to trust: " << simulator.certificateFile() << "\n";
        // endl flushes, so a program that reads this through a pipe sees the address before wait()
        // blocks.
        std::cout << "Press Ctrl+C to stop." << std::endl;
        stopRequests.wait();
    } catch (const std::exception &error) {
        std::cerr << "bs2sim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
