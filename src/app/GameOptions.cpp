// The game's own command-line options: the first match and the simulation.
#include "app/MatchCommandLine.h"
#include "platform/run/Application.h"
#include "platform/run/CommandLine.h"

namespace platform {

void registerGameOptions(CommandLine& commandLine, RunOptions& options) {
    MatchCommandLine::registerOptions(commandLine, options);
}

}  // namespace platform
