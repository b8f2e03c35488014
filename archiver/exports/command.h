// The command text the library is given, in the manner of a command line:
//   x "archive" -o"folder" [-r] [-aoa|-aos|-aou|-aot] [-y] [-mmt[=N]]
//     [-i!"pattern"]... [-ppassword] [-hide]
#pragma once

#include <string>
#include <vector>

namespace archiver {

// What happens to a name that is already taken in the output folder: the
// entry replaces it (-aoa), is skipped (-aos), is written under a free
// numbered name (-aou), or the existing one moves to a free numbered name
// (-aot). The numbered name of "name.ext" is "name_1.ext", "name_2.ext" and
// so on, as 7-Zip names them.
enum class Overwrite { All, SkipExisting, RenameNew, RenameExisting };

struct ExtractCommand {
    std::string archive;       // UTF-8
    std::string outputFolder;  // UTF-8; empty: the current folder
    std::string password;
    std::vector<std::string> includes;  // -i! patterns and plain names after the archive
    bool recursive = false;
    Overwrite overwrite = Overwrite::All;
    bool hide = false;
    int threads = 1;  // zero takes every core
};

// Splits at blanks and tabs outside double quotes; the quotes are taken away
// and there is no escape, as in a Windows command line.
std::vector<std::string> SplitCommandText(const std::string& text);

// Reads a GBK command text. False with a message for a command this library
// does not carry out, an unknown switch or a missing archive name.
bool ParseExtractCommand(const std::string& text, ExtractCommand& command, std::string& problem);

}  // namespace archiver
