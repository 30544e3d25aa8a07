#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace q4::cli {

void AddSaveCommands(CLI::App& /*app*/) {}

}  // namespace q4::cli
