// The command text the library is given, in the manner of a command line:
//   x "archive" -o"folder" [-r] [-aoa|-aos|-aou|-aot] [-y] [-mmt[=N]]
//     [-i!"pattern"]... [-ppassword] [-hide]
#pragma once

#include <string>
#include <vector>

namespace archiver {

enum class Overwrite { All, SkipExisting };

struct ExtractCommand {
    std::string archive;       // UTF-8
    std::string outputFolder;  // UTF-8; empty: the current folder
    std::string password;
    std::vector<std::string> includes;  // -i! patterns and plain names after the archive
    bool recursive = false;
    Overwrite overwrite = Overwrite::All;
    bool hide = false;
    int threads = 1;  // 0: every core
};

// Splits at blanks and tabs outside double quotes; the quotes are taken away
// and there is no escape, as in a Windows command line.
std::vector<std::string> SplitCommandText(const std::string& text);

// Reads a GBK command text. False with a message for a command this library
// does not carry out, an unknown switch or a missing archive name.
bool ParseExtractCommand(const std::string& text, ExtractCommand& command, std::string& problem);

}  // namespace archiver
