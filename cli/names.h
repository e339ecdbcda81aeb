// The names yalpack gives and takes: the packed file beside a source, the name stored in a
// packed file's header, and the checks on a stored name before it names a file.
#pragma once

#include <string>

#include "cli/code_page.h"

// Where pack puts a source without a DST: beside it, named as the packer names its files
// (README.TXT: readme.inf). "" when the source has no base name.
std::string PackedNameBeside(const std::string& source);

// The name field for a file packed from path (only its file name counts): converted to the
// code page and cut as the packer cuts names, never inside a character.
std::string NameFieldOf(const std::string& path, const CodePage& names);

// The stored name is untrusted: only a plain name of a file in the packed file's directory.
bool IsPlainFileName(const std::string& name);

// The install launcher shipped as NAME.EXE reads the packed installer NAME.BIN, where NAME is
// its own name up to the first dot and at most 8 characters: INSTALLER.EXE looks for
// INSTALLE.BIN. For a packed file meant for it, whose name the launcher would not derive, the
// note that names the file it will look for; "" otherwise.
std::string LauncherNameNote(const std::string& destination);
