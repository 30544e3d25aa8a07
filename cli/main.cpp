/*
 * Sets up the command line, parses it and turns the outcome into an exit code. The chosen command
 * runs inside app.parse, so one try block catches both usage errors and failures of the work
 * itself. The handlers go from special to general: std::exception placed first would report
 * everything as a file error.
 */
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "Version.h"
#include "cli/Commands.h"
#include "cli/ProgramArguments.h"
#include "cli/TerminalText.h"
#include "storage/CodecRun.h"
#include "storage/Exceptions.h"

int main(int argc, char** argv) {
    q4::cli::TProgramArguments arguments(argc, argv);
    CLI::App app{"q4edit: read and edit Quellmark IV saved games", "q4edit"};
    // "/path" is a file name on every platform, never an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("q4edit ") + Q4_VERSION_STRING);
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 success; 1 the file could not be read or written, is not a save, or the codec "
        "failed; 2 a usage error or a value out of range (nothing is written); 3 the hero was not found; 4 (diff "
        "only) the saves differ.");
    q4::cli::AddPackCommands(app);
    q4::cli::AddSaveCommands(app);
    q4::cli::AddApplyCommand(app);
    int exitCode = q4::cli::kExitOk;
    // diff gets exitCode so that it can report a difference without throwing; it is returned after
    // a normal parse.
    q4::cli::AddDiffCommand(app, exitCode);

    try {
        app.parse(arguments.Count(), arguments.Values());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called to print the message; the code it returns is dropped, so each parse error ends as
        // kExitUsage.
        app.exit(e);
        return q4::cli::kExitUsage;
    } catch (const q4::cli::EUsageError& e) {
        std::cerr << q4::cli::ForTerminal(e.what()) << '\n';
        return q4::cli::kExitUsage;
    } catch (const q4::cli::EHeroNotFound& e) {
        std::cerr << q4::cli::ForTerminal(e.what()) << '\n';
        return q4::cli::kExitNotFound;
    } catch (const std::exception& e) {
        // The core's failures, and anything else the libraries raise (out of
        // memory, a file system error): a message and exit 1, never a crash.
        std::cerr << q4::cli::ForTerminal(q4::FailureText(e)) << '\n';
        return q4::cli::kExitFileError;
    }
    return exitCode;
}
