// hold_file MODE FILE: opens FILE the way another program would hold it
// (MODE "read": reading, others may read; "readwrite": reading and writing,
// others may read, as the editor holds its working copy), prints "held", and
// keeps it until a line or the end arrives on standard input. Used by
// scripts/wine-compare.sh to check what q4edit does with a held save.
#include <iostream>
#include <string>

#include "storage/Exceptions.h"
#include "storage/FileStream.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: hold_file read|readwrite FILE\n";
        return 2;
    }
    const std::string mode = argv[1];
    try {
        q4::TFileStream held(argv[2], (mode == "readwrite" ? q4::fmOpenReadWrite : q4::fmOpenRead) |
                                          q4::fmShareDenyWrite);
        std::cout << "held" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    } catch (const q4::Exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
