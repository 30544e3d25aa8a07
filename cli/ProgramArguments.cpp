/*
 * Collects the arguments as owned UTF-8 strings and exposes them as an argv-style pointer array.
 * On Windows it also changes the output modes and the console code page, which the destructor
 * restores.
 */
#include "cli/ProgramArguments.h"

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace q4::cli {

namespace {

#ifdef _WIN32
std::string Utf8(const wchar_t* wide) {
    // With length -1 the count includes the terminating zero: "ab" gives 3, so the string gets 2
    // characters. A failed conversion (0) yields an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}
#endif

}  // namespace

TProgramArguments::TProgramArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) values_.push_back(Utf8(wide[i]));
        ::LocalFree(wide);
    }
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    const UINT codePage = ::GetConsoleOutputCP();
    // The old page is remembered only if the switch worked, so the destructor never undoes a
    // change that was not made.
    if (codePage != 0 && codePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) consoleCodePage_ = codePage;
#endif
    // Serves POSIX, and Windows when the wide command line gave nothing.
    if (values_.empty()) values_.assign(argv, argv + argc);
    // Pointers are taken only once values_ is complete, because growing it could move the strings
    // and leave them dangling.
    for (std::string& value : values_) pointers_.push_back(value.data());
    pointers_.push_back(nullptr);
}

TProgramArguments::~TProgramArguments() {
#ifdef _WIN32
    // The code page belongs to the console, which outlives this program.
    if (consoleCodePage_ != 0) ::SetConsoleOutputCP(consoleCodePage_);
#endif
}

}  // namespace q4::cli
