// tessaly-server: the matchmaking and relay server of online matches.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/Server.h"

namespace {

// Every connection is a descriptor; lift the soft limit as far as the system allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    // The soft limit goes up to the hard one, which a process may do without special rights. The
    // result of setrlimit is not looked at, so start-up goes on with the old limit if the call
    // does not work.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    std::string message;
    switch (server::parseCommandLine(argc, argv, std::getenv(server::kAppKeyVariable), options,
                                     message)) {
    case server::CommandLine::Help:
        std::fputs(server::usage().c_str(), stdout);
        return 0;
    case server::CommandLine::Version:
        std::printf("tessaly-server %s\n", TESSALY_VERSION);
        return 0;
    case server::CommandLine::Error:
        std::fprintf(stderr, "tessaly-server: %s\n", message.c_str());
        // Status 2 means the command line could not be used; status 1 below means the server did
        // not start or ended with a failure.
        return 2;
    case server::CommandLine::Run:
        break;
    }
    // Done before the server exists, so the descriptors it opens come under the raised limit.
    raiseDescriptorLimit();
    options.handleSignals = true;
    server::Server server(options);
    if (!server.start(message)) {
        std::fprintf(stderr, "tessaly-server: %s\n", message.c_str());
        return 1;
    }
    server.wait();
    // The end of wait() does not tell a normal stop from a broken one; an empty failure text does,
    // and gives status 0.
    const std::string failure = server.failure();
    if (!failure.empty()) {
        std::fprintf(stderr, "tessaly-server: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
